// The notification thread with the real runner started as a child process: missing from
// the search path, and a stand-in `notify-send` script placed on it.

#include "monitor/notifications.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <string>

#include "captured_fd.h"
#include "manual_clock.h"
#include "scoped_env.h"

namespace qm::monitor {
namespace {

using namespace std::chrono_literals;
using testing::CapturedFd;
using testing::ManualClock;
using testing::ScopedEnv;
using testing::TempDir;

// A search path holding only a `notify-send` shell script with `body` (or nothing).
class FakeRunnerPath {
 public:
  // An empty body writes no file, so the directory holds no runner. The default mode 0755 makes
  // the script executable, while 0644 leaves it present but not executable.
  explicit FakeRunnerPath(const std::string& body, mode_t mode = 0755) {
    if (!body.empty()) {
      const auto script = dir_.path() / "notify-send";
      // The temporary ofstream flushes and closes at the end of this statement, before chmod runs.
      std::ofstream(script) << "#!/bin/sh\n" << body << "\n";
      ::chmod(script.c_str(), mode);
    }
  }
  std::string args_file() const { return (dir_.path() / "args").string(); }
  // Sets PATH to this directory alone for as long as the returned ScopedEnv lives.
  ScopedEnv on_path() const { return ScopedEnv("PATH", dir_.path().string()); }

 private:
  TempDir dir_;
};

std::string read_file(const std::string& path) {
  std::ostringstream text;
  text << std::ifstream(path).rdbuf();
  return text.str();
}

struct Outcome {
  std::string out;
  std::string err;
};

// PATH is restored when the inner block ends, so only the show_notification call sees the runner.
// Both streams are captured around it.
Outcome show(const FakeRunnerPath& runner, const std::string& title, const std::string& body) {
  CapturedFd out(STDOUT_FILENO);
  CapturedFd err(STDERR_FILENO);
  {
    const auto path = runner.on_path();
    show_notification(title, body);
  }
  return {out.text(), err.text()};
}

TEST(ShowNotification, RunnerOutcomes_GiveTheirConsoleLines) {
  struct Case {
    const char* script;
    Outcome expected;
  };
  // A zero exit gives the stdout line, whatever the runner prints. Any other exit, or a kill,
  // gives the stderr line followed by the runner's stderr text. The runner's own newline is kept,
  // so such a line ends with two breaks.
  const Case cases[] = {
      {"echo dropped; exit 0", {"🔔 Notification: ⚠️ T | B\n", ""}},
      // standard input is empty: a read sees end of file at once
      {"if read -r line; then exit 3; fi; exit 0", {"🔔 Notification: ⚠️ T | B\n", ""}},
      {"echo dropped; printf 'script error: bad\\n' >&2; exit 1",
       {"", "❌ Notification failed: script error: bad\n\n"}},
      {"printf 'no line break' >&2; exit 2", {"", "❌ Notification failed: no line break\n"}},
      {"printf 'bad \\377 byte\\n' >&2; exit 1",
       {"", "❌ Notification failed: bad \xEF\xBF\xBD byte\n\n"}},
      {"kill -KILL $$", {"", "❌ Notification failed: \n"}},
  };
  for (const auto& c : cases) {
    const FakeRunnerPath runner(c.script);
    const Outcome outcome = show(runner, "⚠️ T", "B");
    EXPECT_EQ(outcome.out, c.expected.out) << c.script;
    EXPECT_EQ(outcome.err, c.expected.err) << c.script;
  }
}

TEST(ShowNotification, TextsReachTheRunnerAsArgumentsWithoutAShell) {
  const TempDir args_dir;
  const std::string args = (args_dir.path() / "args").string();
  // The script writes each argument it receives on its own line, so the file shows exactly how the
  // texts were split into arguments.
  const FakeRunnerPath runner("printf '%s\\n' \"$@\" > '" + args + "'");
  const std::string title = R"(-t "quoted" $HOME `id`)";
  const std::string body = R"(back\slash; echo x)";
  const Outcome outcome = show(runner, title, body);
  // notify-send reads escapes in the body only: its backslash reaches it doubled.
  EXPECT_EQ(read_file(args),
            "--app-name=Quillmark\n--\n" + title + "\n" + R"(back\\slash; echo x)" + "\n");
  // The console shows the texts as given, without the script's escapes.
  EXPECT_EQ(outcome.out, "🔔 Notification: " + title + " | " + body + "\n");
}

TEST(ShowNotification, RunnerMissingOrNotExecutable_PrintsTheSystemsReason) {
  struct Case {
    FakeRunnerPath runner;
    const char* line;
  };
  // When the runner cannot be started, nothing goes to stdout. stderr gets one line with the
  // system's reason for the failed start.
  const Case missing{FakeRunnerPath(""), "❌ osascript error: No such file or directory\n"};
  const Case not_executable{FakeRunnerPath("exit 0", 0644),
                            "❌ osascript error: Permission denied\n"};
  for (const Case* c : {&missing, &not_executable}) {
    const Outcome outcome = show(c->runner, "T", "B");
    EXPECT_EQ(outcome.out, "");
    EXPECT_EQ(outcome.err, c->line);
  }
}

// The Tag local to this test gives a ManualClock with its own tick counter, so the notification
// gate starts fresh here.
TEST(Notify, RunnerMissing_OneErrorLineAndTheNextIsStillRefusedForTwoSeconds) {
  struct Tag {};
  using Clock = ManualClock<Tag>;
  const FakeRunnerPath nothing("");
  const auto path = nothing.on_path();
  CapturedFd err(STDERR_FILENO);
  Clock::set(30s);
  ASSERT_TRUE(should_notify<Clock>());
  notify("🚫 Quillmark: Content Blocked", "Blocked sensitive data: SSN_US");
  // The wait for a newline on stderr lets the error line arrive before it is checked.
  ASSERT_TRUE(err.wait_for("\n"));
  EXPECT_EQ(err.text(), "❌ osascript error: No such file or directory\n");
  // 1'999'999'999 ns is one nanosecond short of 2 s after the accepted call at 30 s, so the gate
  // still refuses, even though that notification failed. The next nanosecond reaches 2 s and opens
  // it.
  Clock::advance(1'999'999'999ns);
  EXPECT_FALSE(should_notify<Clock>());
  Clock::advance(1ns);
  EXPECT_TRUE(should_notify<Clock>());
}

}  // namespace
}  // namespace qm::monitor
