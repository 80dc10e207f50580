// A sound whose audio server goes away while it plays. Its own program, with a desktop of
// its own: the server takes no more connections afterwards.

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "captured_fd.h"
#include "monitor/alert_sounds.h"
#include "platform/linux/child_process.h"

namespace qm::monitor {
namespace {

using namespace std::chrono_literals;
using testing::CapturedFd;

// A WAV of `seconds` of silence, 8 kHz mono 16-bit: long enough that the stream still
// plays when a busy machine gets round to looking for it (the alert sounds last a fraction
// of a second).
std::vector<std::uint8_t> silence_wav(std::uint32_t seconds) {
  constexpr std::uint32_t kFramesPerSecond = 8'000;
  constexpr std::uint32_t kBytesPerFrame = 2;
  const std::uint32_t data_bytes = seconds * kFramesPerSecond * kBytesPerFrame;
  std::vector<std::uint8_t> wav;
  const auto put_id = [&](std::string_view id) {
    for (const char c : id) wav.push_back(static_cast<std::uint8_t>(c));
  };
  const auto put = [&](std::uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) wav.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
  };
  put_id("RIFF");
  put(36 + data_bytes, 4);
  put_id("WAVE");
  put_id("fmt ");
  put(16, 4);
  put(1, 2);  // PCM
  put(1, 2);  // mono
  put(kFramesPerSecond, 4);
  put(kFramesPerSecond * kBytesPerFrame, 4);
  put(kBytesPerFrame, 2);
  put(16, 2);
  put_id("data");
  put(data_bytes, 4);
  wav.resize(wav.size() + data_bytes, 0);
  return wav;
}

// Every pactl call ends within this, even with a server that does not answer.
const std::string kPactlTimeLimit = "20";

// True once a stream of the named client plays on a sink.
bool stream_playing(const std::string& name) {
  const auto listed =
      platform::run_captured({"timeout", kPactlTimeLimit, "pactl", "list", "sink-inputs"});
  return listed &&
         listed->standard_output.find("application.name = \"" + name + "\"") != std::string::npos;
}

TEST(AlertSoundsDesktop, ServerGoneWhilePlaying_IsReportedByTheAudioLayer) {
  const std::vector<std::uint8_t> wav = silence_wav(60);
  CapturedFd err(STDERR_FILENO);
  std::jthread sound([&wav] { play_passed_sound(wav, platform::system_audio_output()); });
  const auto give_up = std::chrono::steady_clock::now() + 20s;
  while (!stream_playing("Quillmark")) {
    ASSERT_LT(std::chrono::steady_clock::now(), give_up) << "the sound never started";
    std::this_thread::sleep_for(2ms);
  }
  // Every client connection ends with the protocol module, ours in the middle of its sound.
  // (pactl loses its own connection with it and may say so: its outcome tells nothing.)
  (void)platform::run_captured(
      {"timeout", kPactlTimeLimit, "pactl", "unload-module", "module-native-protocol-unix"});
  sound.join();
  EXPECT_EQ(err.text(), "an error occurred on output stream: Connection terminated\n");
}

}  // namespace
}  // namespace qm::monitor
