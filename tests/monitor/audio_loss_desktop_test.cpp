// A sound whose audio server goes away while it plays. Its own program, with a desktop of
// its own: the server takes no more connections afterwards.

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>

#include "captured_fd.h"
#include "monitor/alert_sounds.h"
#include "platform/linux/child_process.h"

namespace qm::monitor {
namespace {

using namespace std::chrono_literals;
using testing::CapturedFd;

// True once a stream of the named client plays on a sink.
bool stream_playing(const std::string& name) {
  const auto listed = platform::run_captured({"pactl", "list", "sink-inputs"});
  return listed &&
         listed->standard_output.find("application.name = \"" + name + "\"") != std::string::npos;
}

TEST(AlertSoundsDesktop, ServerGoneWhilePlaying_IsReportedByTheAudioLayer) {
  CapturedFd err(STDERR_FILENO);
  std::jthread sound([] { play_passed_sound(LONG_ALERT_WAV, platform::system_audio_output()); });
  const auto give_up = std::chrono::steady_clock::now() + 20s;
  while (!stream_playing("Quillmark")) {
    ASSERT_LT(std::chrono::steady_clock::now(), give_up) << "the sound never started";
    std::this_thread::sleep_for(2ms);
  }
  // Every client connection ends with the protocol module, ours in the middle of its sound.
  // (pactl loses its own connection with it and may say so: its outcome tells nothing.)
  (void)platform::run_captured({"pactl", "unload-module", "module-native-protocol-unix"});
  sound.join();
  EXPECT_EQ(err.text(), "an error occurred on output stream: Connection terminated\n");
}

}  // namespace
}  // namespace qm::monitor
