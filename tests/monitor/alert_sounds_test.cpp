#include "monitor/alert_sounds.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <memory>
#include <string>
#include <vector>

#include "captured_fd.h"
#include "manual_clock.h"
#include "scoped_env.h"

namespace qm::monitor {
namespace {

using namespace std::chrono_literals;
using testing::CapturedFd;
using testing::ManualClock;
using testing::ScopedEnv;

// Records the streams it opens and the sounds played on them.
class RecordingOutput final : public platform::AudioOutput {
 public:
  struct Played {
    platform::PcmFormat format;
    const std::uint8_t* samples;
  };

  Result<std::unique_ptr<platform::AudioStream>, platform::AudioError> open_default_stream(
      const platform::PcmFormat& format) override {
    return std::unique_ptr<platform::AudioStream>(std::make_unique<Stream>(*this, format));
  }

  std::vector<Played> played;

 private:
  class Stream final : public platform::AudioStream {
   public:
    Stream(RecordingOutput& owner, platform::PcmFormat format) : owner_(owner), format_(format) {}
    void play_to_end(const platform::PcmSound& sound) override {
      owner_.played.push_back({format_, sound.samples.data()});
    }

   private:
    RecordingOutput& owner_;
    platform::PcmFormat format_;
  };
};

// No PulseAudio server behind this address: every stream fails to open.
ScopedEnv no_audio_server() { return ScopedEnv("PULSE_SERVER", "unix:/nonexistent/qm/native"); }

TEST(AlertSounds, GateTestsAt0And300And600Ms_PlayTheFirstAndTheThird) {
  struct Tag {};
  using Clock = ManualClock<Tag>;
  RecordingOutput output;
  Clock::set(10s);
  play_wav_gated(LONG_ALERT_WAV, output, &pass_sound_gate<Clock>);
  Clock::advance(300ms);
  play_wav_gated(SHORT_ALERT_WAV, output, &pass_sound_gate<Clock>);
  Clock::advance(300ms);
  play_wav_gated(SHORT_ALERT_WAV, output, &pass_sound_gate<Clock>);
  ASSERT_EQ(output.played.size(), 2u);
  EXPECT_EQ(output.played[0].samples, LONG_ALERT_WAV.data() + 44);
  EXPECT_EQ(output.played[1].samples, SHORT_ALERT_WAV.data() + 44);
  EXPECT_EQ(output.played[1].format.frames_per_second, 44'100u);
  EXPECT_EQ(output.played[1].format.channels, 1u);
}

TEST(AlertSounds, UndecodableBytes_AreLostSilently) {
  struct Tag {};
  using Clock = ManualClock<Tag>;
  RecordingOutput output;
  CapturedFd err(STDERR_FILENO);
  const std::vector<std::uint8_t> not_a_wav(SHORT_ALERT_WAV.begin(), SHORT_ALERT_WAV.begin() + 30);
  play_wav_gated(not_a_wav, output, &pass_sound_gate<Clock>);
  EXPECT_TRUE(output.played.empty());
  EXPECT_EQ(err.text(), "");
}

TEST(AlertSounds, NoAudioServer_OneLinePerSoundThatPassedTheGate) {
  struct Tag {};
  using Clock = ManualClock<Tag>;
  const auto env = no_audio_server();
  CapturedFd err(STDERR_FILENO);
  Clock::set(20s);
  auto& system = platform::system_audio_output();
  play_wav_gated(LONG_ALERT_WAV, system, &pass_sound_gate<Clock>);  // passes, finds no server
  Clock::advance(200ms);
  play_wav_gated(SHORT_ALERT_WAV, system, &pass_sound_gate<Clock>);  // dropped: it stamped
  Clock::advance(400ms);
  play_wav_gated(SHORT_ALERT_WAV, system, &pass_sound_gate<Clock>);  // 600 ms on: passes
  const std::string line = "⚠️ Audio unavailable: ConnectionRefused(\"Connection refused\")\n";
  EXPECT_EQ(err.text(), line + line);
}

TEST(AlertSounds, PlayShortAlert_ReturnsAndPlaysOnItsOwnThread) {
  const auto env = no_audio_server();
  CapturedFd err(STDERR_FILENO);
  // The first sound of the process passes the real gate; without a server it reports.
  play_short_alert();
  EXPECT_TRUE(
      err.wait_for("⚠️ Audio unavailable: ConnectionRefused(\"Connection refused\")\n"));
}

}  // namespace
}  // namespace qm::monitor
