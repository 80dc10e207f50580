// Audio output through PulseAudio's simple API on the server's default sink; PipeWire
// desktops serve the same API through their PulseAudio interface.

#include <pulse/error.h>
#include <pulse/simple.h>

#include <cstdint>
#include <memory>
#include <string_view>
#include <utility>

#include "base/console.h"
#include "platform/audio_output.h"

namespace qm::platform {
namespace {

struct SimpleStreamCloser {
  void operator()(pa_simple* stream) const noexcept { pa_simple_free(stream); }
};
using SimpleStream = std::unique_ptr<pa_simple, SimpleStreamCloser>;

std::string_view error_kind(int code) {
  switch (code) {
    case PA_ERR_ACCESS:
      return "AccessDenied";
    case PA_ERR_CONNECTIONREFUSED:
      return "ConnectionRefused";
    case PA_ERR_CONNECTIONTERMINATED:
      return "ConnectionTerminated";
    case PA_ERR_TIMEOUT:
      return "TimedOut";
    case PA_ERR_NOENTITY:
      return "NoSuchEntity";
    case PA_ERR_INVALID:
      return "InvalidArgument";
    case PA_ERR_INVALIDSERVER:
      return "InvalidServer";
    case PA_ERR_NOTSUPPORTED:
      return "NotSupported";
    case PA_ERR_PROTOCOL:
      return "Protocol";
    case PA_ERR_INTERNAL:
      return "Internal";
    default:
      return "Other";
  }
}

pa_sample_format_t pulse_format(SampleEncoding encoding) {
  switch (encoding) {
    case SampleEncoding::U8:
      return PA_SAMPLE_U8;
    case SampleEncoding::S16LE:
      return PA_SAMPLE_S16LE;
    case SampleEncoding::S24LE:
      return PA_SAMPLE_S24LE;
    case SampleEncoding::S32LE:
      return PA_SAMPLE_S32LE;
  }
  return PA_SAMPLE_INVALID;
}

class PulseStream final : public AudioStream {
 public:
  explicit PulseStream(SimpleStream stream) : stream_(std::move(stream)) {}

  void play_to_end(const PcmSound& sound) override {
    int error = 0;
    // The server copies the samples straight from the caller's bytes.
    if (pa_simple_write(stream_.get(), sound.samples.data(), sound.samples.size(), &error) < 0 ||
        pa_simple_drain(stream_.get(), &error) < 0) {
      console::err("an error occurred on output stream: {}", pa_strerror(error));
    }
  }

 private:
  SimpleStream stream_;
};

class PulseAudioOutput final : public AudioOutput {
 public:
  Result<std::unique_ptr<AudioStream>, AudioError> open_default_stream(
      const PcmFormat& format) override {
    const pa_sample_spec spec{pulse_format(format.encoding), format.frames_per_second,
                              static_cast<std::uint8_t>(format.channels)};
    int error = 0;
    // No server name and no device: $PULSE_SERVER or the user's server, its default sink.
    SimpleStream stream(pa_simple_new(nullptr, "Quillmark", PA_STREAM_PLAYBACK, nullptr, "alert",
                                      &spec, nullptr, nullptr, &error));
    if (!stream) return Unexpected{AudioError{std::string(error_kind(error)), pa_strerror(error)}};
    return std::unique_ptr<AudioStream>(std::make_unique<PulseStream>(std::move(stream)));
  }
};

}  // namespace

AudioOutput& system_audio_output() {
  // Never destroyed: detached sound threads may still use it while the process exits.
  static auto& output = *new PulseAudioOutput;
  return output;
}

}  // namespace qm::platform
