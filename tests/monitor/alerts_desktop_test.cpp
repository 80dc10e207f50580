// Alerts against real services of a private headless desktop (tests/desktop): sounds
// recorded from the PulseAudio null sink's monitor, notifications seen on the session bus
// by dbus-monitor and shown by dunst.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "captured_fd.h"
#include "manual_clock.h"
#include "monitor/alert_sounds.h"
#include "monitor/notifications.h"
#include "scoped_env.h"

namespace qm::monitor {
namespace {

using namespace std::chrono_literals;
using testing::CapturedFd;
using testing::ManualClock;
using testing::TempDir;

constexpr double kRate = 44'100;
constexpr std::size_t kBytesPerSecond = 2 * 44'100;  // mono, 16-bit

std::string read_file(const std::filesystem::path& path) {
  std::ostringstream text;
  text << std::ifstream(path, std::ios::binary).rdbuf();
  return text.str();
}

template <class Condition>
bool wait_until(Condition condition, std::chrono::seconds limit = 20s) {
  const auto give_up = std::chrono::steady_clock::now() + limit;
  while (!condition()) {
    if (std::chrono::steady_clock::now() > give_up) return false;
    std::this_thread::sleep_for(5ms);
  }
  return true;
}

// parec recording the null sink's monitor as raw 16-bit mono at 44.1 kHz into a file;
// stopped (SIGINT, then waited for, killed after 10 s) when the object ends.
class Recording {
 public:
  explicit Recording(std::filesystem::path file) : file_(std::move(file)) {
    posix_spawn_file_actions_t actions;
    ::posix_spawn_file_actions_init(&actions);
    ::posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, file_.c_str(),
                                       O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const char* argv[] = {
        "parec",        "--device=testsink.monitor", "--format=s16le", "--rate=44100",
        "--channels=1", "--latency-msec=10",         nullptr};
    if (::posix_spawnp(&pid_, argv[0], &actions, nullptr, const_cast<char**>(argv), environ) != 0)
      pid_ = -1;
    ::posix_spawn_file_actions_destroy(&actions);
  }
  ~Recording() { stop(); }
  Recording(const Recording&) = delete;
  Recording& operator=(const Recording&) = delete;

  bool started() const { return pid_ > 0; }
  std::size_t bytes() const {
    std::error_code ignored;
    const auto size = std::filesystem::file_size(file_, ignored);
    return ignored ? 0 : size;
  }
  // Waits until `seconds` more of sound than now have been recorded.
  bool record_for(double seconds) const {
    const auto until = bytes() + static_cast<std::size_t>(seconds * kBytesPerSecond);
    return wait_until([&] { return bytes() >= until; });
  }
  std::vector<std::int16_t> stop_and_read() {
    stop();
    const std::string raw = read_file(file_);
    std::vector<std::int16_t> samples(raw.size() / 2);
    for (std::size_t i = 0; i < samples.size(); ++i)
      samples[i] = static_cast<std::int16_t>(static_cast<std::uint8_t>(raw[2 * i]) |
                                             static_cast<std::uint8_t>(raw[2 * i + 1]) << 8);
    return samples;
  }

 private:
  void stop() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGINT);
    int status = 0;
    if (!wait_until([&] { return ::waitpid(pid_, &status, WNOHANG) != 0; }, 10s)) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, &status, 0);
    }
    pid_ = -1;
  }
  std::filesystem::path file_;
  pid_t pid_ = -1;
};

// What a recording holds: the span of sound above the noise floor, its loudest sample and
// its pitch (from rising zero crossings) in each half.
struct Heard {
  double seconds = 0;
  int peak = 0;
  double first_half_hz = 0;
  double second_half_hz = 0;
};

double pitch(const std::vector<std::int16_t>& s, std::size_t from, std::size_t to) {
  std::vector<std::size_t> rising;
  for (std::size_t i = from + 1; i < to; ++i)
    if (s[i - 1] < 0 && s[i] >= 0) rising.push_back(i);
  if (rising.size() < 2) return 0;
  return static_cast<double>(rising.size() - 1) /
         (static_cast<double>(rising.back() - rising.front()) / kRate);
}

Heard listen(const std::vector<std::int16_t>& s) {
  constexpr int kFloor = 100;
  std::size_t first = s.size();
  std::size_t last = 0;
  Heard heard;
  for (std::size_t i = 0; i < s.size(); ++i) {
    const int level = std::abs(int{s[i]});
    if (level <= kFloor) continue;
    first = std::min(first, i);
    last = i;
    heard.peak = std::max(heard.peak, level);
  }
  if (first >= last) return heard;
  const std::size_t middle = first + (last - first) / 2;
  heard.seconds = static_cast<double>(last - first + 1) / kRate;
  heard.first_half_hz = pitch(s, first, middle);
  heard.second_half_hz = pitch(s, middle, last);
  return heard;
}

Heard record_playing(std::span<const std::uint8_t> wav) {
  struct Tag {};
  using Clock = ManualClock<Tag>;
  const TempDir dir;
  Recording recording(dir.path() / "capture.raw");
  EXPECT_TRUE(recording.started());
  EXPECT_TRUE(recording.record_for(0.1));  // the recorder is connected and running
  Clock::advance(1s);                      // past the gate
  CapturedFd err(STDERR_FILENO);
  // Returns once the sound has played.
  play_wav_gated(wav, platform::system_audio_output(), &pass_sound_gate<Clock>);
  EXPECT_EQ(err.text(), "");
  EXPECT_TRUE(recording.record_for(0.3));
  return listen(recording.stop_and_read());
}

TEST(AlertSoundsDesktop, ShortAlert_IsHeardAs150MsOf440Hz) {
  const Heard heard = record_playing(SHORT_ALERT_WAV);
  EXPECT_NEAR(heard.seconds, 0.150, 0.005);
  EXPECT_NEAR(heard.first_half_hz, 440, 3);
  EXPECT_NEAR(heard.second_half_hz, 440, 3);
  EXPECT_NEAR(heard.peak, 4'915, 50);
}

TEST(AlertSoundsDesktop, LongAlert_IsHeardAs400MsOf600ThenOf800Hz) {
  const Heard heard = record_playing(LONG_ALERT_WAV);
  EXPECT_NEAR(heard.seconds, 0.400, 0.005);
  EXPECT_NEAR(heard.first_half_hz, 600, 3);
  EXPECT_NEAR(heard.second_half_hz, 800, 3);
  EXPECT_NEAR(heard.peak, 8'191, 80);
}

std::filesystem::path desktop_log(const char* name) {
  const char* run = std::getenv("QM_DESKTOP_RUN");
  return std::filesystem::path(run ? run : "") / "log" / name;
}

bool bus_saw(const std::string& text) {
  return wait_until(
      [&] { return read_file(desktop_log("notify-monitor.out")).find(text) != std::string::npos; });
}

TEST(NotificationsDesktop, ShownNotification_ReachesTheServerWithItsTextsIntact) {
  const std::string title = "⚠️ Quillmark: Security Warning";
  const std::string body = R"(Clipboard contains risky data: "Credit_Card_Global" C:\Temp 😀)";
  CapturedFd out(STDOUT_FILENO);
  show_notification(title, body);
  EXPECT_EQ(out.text(), "🔔 Notification: " + title + " | " + body + "\n");
  EXPECT_TRUE(bus_saw("member=Notify")) << read_file(desktop_log("notify-monitor.out"));
  EXPECT_TRUE(bus_saw("string \"" + title + "\"\n"));
  EXPECT_TRUE(bus_saw("string \"" + body + "\"\n"));
  EXPECT_TRUE(wait_until([&] {
    return read_file(desktop_log("dunst.out")).find("summary: '" + title + "'") !=
           std::string::npos;
  }));
}

TEST(NotificationsDesktop, Notify_ReturnsAndTheNotificationFollows) {
  // The gate's clock stands still however long the desktop takes to show the notification.
  struct Tag {};
  using Clock = ManualClock<Tag>;
  const std::string title = "🚫 Quillmark: Content Blocked";
  const std::string body = "Blocked sensitive data: Banned Term: project-nightfall";
  CapturedFd out(STDOUT_FILENO);
  ASSERT_TRUE(should_notify<Clock>());  // the gate's first request passes
  notify(title, body);
  EXPECT_TRUE(out.wait_for("🔔 Notification: " + title + " | " + body + "\n"));
  EXPECT_TRUE(bus_saw("string \"" + body + "\"\n"));
  EXPECT_FALSE(should_notify<Clock>());
}

}  // namespace
}  // namespace qm::monitor
