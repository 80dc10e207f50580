#include "monitor/alert_sounds.h"

#include "base/console.h"
#include "platform/detached_thread.h"
#include "platform/wav_reader.h"

namespace qm::monitor {

void play_short_alert(platform::AudioOutput& output, GateTest gate) {
  play_sound(SHORT_ALERT_WAV, output, gate);
}

void play_long_alert(platform::AudioOutput& output, GateTest gate) {
  play_sound(LONG_ALERT_WAV, output, gate);
}

void play_sound(std::span<const std::uint8_t> wav, platform::AudioOutput& output, GateTest gate) {
  const auto started =
      platform::start_detached_thread([wav, &output, gate] { play_wav_gated(wav, output, gate); });
  // The caller has no result to learn of it: the sound is lost, and said so.
  if (!started) console::err("⚠️ Sound thread not started: {}", started.error().message);
}

void play_wav_gated(std::span<const std::uint8_t> wav, platform::AudioOutput& output,
                    GateTest gate) {
  if (!gate()) return;
  play_passed_sound(wav, output);
}

void play_passed_sound(std::span<const std::uint8_t> wav, platform::AudioOutput& output) {
  // The stream takes the sound's own format, so the header is read before the stream is
  // opened; an unreadable sound is lost without a stream and without a message.
  const auto sound = platform::read_wav(wav);
  if (!sound) return;
  auto stream = output.open_default_stream(sound->format);
  if (!stream) {
    console::err("⚠️ Audio unavailable: {}", platform::debug_form(stream.error()));
    return;
  }
  (*stream)->play_to_end(*sound);
}

}  // namespace qm::monitor
