#pragma once

// Audio output on the system's default device: one stream per sound, opened for that
// sound and closed when it is dropped.

#include <memory>
#include <string>

#include "base/result.h"
#include "platform/wav_reader.h"

namespace qm::platform {

// Why no stream could be opened: a kind ("ConnectionRefused") and the audio layer's words.
struct AudioError {
  std::string kind;
  std::string message;
};

// The diagnostic form of an error, the kind with its quoted and escaped message:
// ConnectionRefused("Connection refused").
std::string debug_form(const AudioError& error);

class AudioStream {
 public:
  virtual ~AudioStream() = default;
  // Plays `sound` (in the stream's format) to its end, blocking the calling thread. An
  // error while playing is reported by the stream on standard error.
  virtual void play_to_end(const PcmSound& sound) = 0;
};

class AudioOutput {
 public:
  virtual ~AudioOutput() = default;
  // A stream on the default output device taking samples in `format`; the audio system
  // converts them to the device's rate and channels.
  virtual Result<std::unique_ptr<AudioStream>, AudioError> open_default_stream(
      const PcmFormat& format) = 0;
};

// This system's audio output; lives as long as the process.
AudioOutput& system_audio_output();

}  // namespace qm::platform
