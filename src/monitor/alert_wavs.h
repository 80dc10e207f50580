#pragma once

// The two built-in alert sounds as complete WAV files (16-bit mono PCM at 44.1 kHz) in
// read-only data. The bytes are generated at build time by alert_wav_source_gen.

#include <cstdint>
#include <span>

namespace qm::monitor {

// 0.15 s of 440 Hz, quiet: for Redact and PasteWithMatch findings. 13,274 bytes.
extern const std::span<const std::uint8_t> SHORT_ALERT_WAV;
// 0.2 s of 600 Hz then 0.2 s of 800 Hz, louder: for Warn and Block findings. 35,324 bytes.
extern const std::span<const std::uint8_t> LONG_ALERT_WAV;

}  // namespace qm::monitor
