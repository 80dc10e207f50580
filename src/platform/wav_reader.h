#pragma once

// A validating reader of RIFF/WAVE PCM files held in memory. It copies nothing: the sound
// it returns points into the given bytes.

#include <cstdint>
#include <span>

#include "base/result.h"

namespace qm::platform {

// Integer PCM sample encodings a WAV file can hold (8-bit samples are unsigned).
enum class SampleEncoding { U8, S16LE, S24LE, S32LE };

struct PcmFormat {
  SampleEncoding encoding = SampleEncoding::S16LE;
  std::uint32_t frames_per_second = 0;
  std::uint16_t channels = 0;
};

struct PcmSound {
  PcmFormat format;
  std::span<const std::uint8_t> samples;  // whole frames, interleaved, inside the WAV bytes
};

// The most channels an audio stream takes.
inline constexpr std::uint16_t kMaxChannels = 32;

// Reads the format chunk and the data chunk of `wav`. Error: what is wrong with the file.
Result<PcmSound> read_wav(std::span<const std::uint8_t> wav);

}  // namespace qm::platform
