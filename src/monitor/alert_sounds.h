#pragma once

// The alert sounds. Each request plays on its own detached thread, so the caller never
// waits for audio; on that thread the process-wide sound gate lets a sound through only
// when at least SOUND_GATE_INTERVAL has passed since the last sound it let through. The
// gate is that of the monotonic clock unless the caller names another clock's.

#include <chrono>
#include <cstdint>
#include <span>

#include "monitor/alert_wavs.h"
#include "monitor/rate_gate.h"
#include "platform/audio_output.h"

namespace qm::monitor {

// The process-wide sound gate: created at its first use, by exactly one thread, never reset.
template <class Clock = std::chrono::steady_clock>
GateClock<Clock>& sound_gate() {
  static GateClock<Clock> gate = gate_clock_init<Clock>();
  return gate;
}

// The sound gate's test: true when a sound may play now.
template <class Clock = std::chrono::steady_clock>
bool pass_sound_gate() {
  return sound_gate<Clock>().pass_if_elapsed(SOUND_GATE_INTERVAL);
}

// For Redact and PasteWithMatch findings: SHORT_ALERT_WAV on `output`.
void play_short_alert(platform::AudioOutput& output = platform::system_audio_output(),
                      GateTest gate = &pass_sound_gate<>);
// For Warn and Block findings: LONG_ALERT_WAV on `output`.
void play_long_alert(platform::AudioOutput& output = platform::system_audio_output(),
                     GateTest gate = &pass_sound_gate<>);

// Starts a detached thread that runs play_wav_gated on `wav` (bytes that live as long as
// the program) with `output` and `gate`, and returns at once.
void play_sound(std::span<const std::uint8_t> wav,
                platform::AudioOutput& output = platform::system_audio_output(),
                GateTest gate = &pass_sound_gate<>);

// Plays a sound that passed the gate to its end: decodes `wav` in place and plays it on a
// stream of its own. No stream: one "⚠️ Audio unavailable: ..." line on standard error.
// Undecodable bytes: the sound is lost silently.
void play_passed_sound(std::span<const std::uint8_t> wav, platform::AudioOutput& output);

// The body of a sound thread: the gate first (a dropped sound prints nothing and leaves
// the gate as it was; one that passes stamps it before any audio work), then the sound.
void play_wav_gated(std::span<const std::uint8_t> wav,
                    platform::AudioOutput& output = platform::system_audio_output(),
                    GateTest gate = &pass_sound_gate<>);

}  // namespace qm::monitor
