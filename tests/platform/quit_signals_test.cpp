#include "platform/quit_signals.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/wait.h>

#include <csignal>
#include <cstring>
#include <filesystem>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "probe_process.h"

namespace qm::platform {
namespace {

using qm::testing::ProbeProcess;

std::ptrdiff_t open_fds() {
  return std::distance(std::filesystem::directory_iterator("/proc/self/fd"), {});
}

bool readable(int fd) {
  pollfd polled{fd, POLLIN, 0};
  return ::poll(&polled, 1, 0) == 1 && (polled.revents & POLLIN) != 0;
}

// Both signals at their default actions for the life of the object, then as they were: a
// test run as a background job of a shell without job control starts with SIGINT ignored,
// which catching leaves as it is.
class DefaultQuitActions {
 public:
  DefaultQuitActions() {
    struct sigaction default_action {};
    default_action.sa_handler = SIG_DFL;
    ::sigaction(SIGTERM, &default_action, &earlier_term_);
    ::sigaction(SIGINT, &default_action, &earlier_int_);
  }
  DefaultQuitActions(const DefaultQuitActions&) = delete;
  DefaultQuitActions& operator=(const DefaultQuitActions&) = delete;
  ~DefaultQuitActions() {
    ::sigaction(SIGTERM, &earlier_term_, nullptr);
    ::sigaction(SIGINT, &earlier_int_, nullptr);
  }

 private:
  struct sigaction earlier_term_ {};
  struct sigaction earlier_int_ {};
};

TEST(QuitSignals, EitherSignalMakesThePipeReadableAndItsEarlierActionComesBack) {
  const DefaultQuitActions defaults;
  const std::ptrdiff_t fds_before = open_fds();
  for (const int signal : {SIGTERM, SIGINT, SIGTERM}) {
    SCOPED_TRACE(signal);
    struct sigaction before {};
    ASSERT_EQ(::sigaction(signal, nullptr, &before), 0);
    {
      auto caught = QuitSignals::catch_signals();
      ASSERT_TRUE(caught) << caught.error().message;
      const int fd = (*caught)->readable_fd();
      EXPECT_FALSE(readable(fd));
      // Handled on this thread before raise returns.
      ASSERT_EQ(std::raise(signal), 0);
      EXPECT_TRUE(readable(fd));
      EXPECT_FALSE(QuitSignals::catch_signals()) << "caught twice at the same time";
      EXPECT_NE(::fcntl(fd, F_GETFD) & FD_CLOEXEC, 0) << "a child process would inherit it";
      // A blocked signal would stay blocked in every child process started from here.
      sigset_t blocked;
      ASSERT_EQ(::pthread_sigmask(SIG_BLOCK, nullptr, &blocked), 0);
      EXPECT_EQ(sigismember(&blocked, signal), 0);
    }
    struct sigaction after {};
    ASSERT_EQ(::sigaction(signal, nullptr, &after), 0);
    EXPECT_EQ(after.sa_handler, before.sa_handler);
  }
  EXPECT_EQ(open_fds(), fds_before) << "a pipe was left open";
}

// The probe's process id from its first line, "ready PID"; 0 when the line is not that.
pid_t ready_probe(ProbeProcess& probe) {
  const auto line = probe.read_line();
  if (!line || !line->starts_with("ready ")) return 0;
  return static_cast<pid_t>(std::stoi(line->substr(6)));
}

// The probe's answer to whether a quit signal has been noted, asked after every signal
// sent so far has been handled; nothing when it has ended.
std::optional<std::string> ask_noted(ProbeProcess& probe) {
  if (!probe.send("?")) return std::nullopt;
  return probe.read_line();
}

TEST(QuitSignals, ASecondSignalWhileTheFirstIsHandledEndsTheProcessByIt) {
  struct Case {
    int first;
    int second;
  };
  const Case cases[] = {{SIGTERM, SIGTERM}, {SIGTERM, SIGINT}, {SIGINT, SIGINT}, {SIGINT, SIGTERM}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(strsignal(c.first)) + ", then " + strsignal(c.second));
    ProbeProcess probe({QM_QUIT_SIGNALS_PROBE});
    ASSERT_TRUE(probe.started());
    ASSERT_NE(ready_probe(probe), 0);
    probe.send_signal(c.first);
    ASSERT_EQ(ask_noted(probe), "noted");
    // Its loop never reads the note: only the second signal can end it.
    probe.send_signal(c.second);
    ASSERT_EQ(ask_noted(probe), std::nullopt) << "it went on after the second signal";
    const auto status = probe.wait_end();
    ASSERT_TRUE(status) << "still running";
    EXPECT_TRUE(WIFSIGNALED(*status) && WTERMSIG(*status) == c.second) << "wait status " << *status;
  }
}

// Started by /bin/sh (dash, or any POSIX shell), which sets up the ignored signal as a user
// of the program would.
TEST(QuitSignals, ASignalIgnoredWhenCaughtStaysIgnoredAndTheOtherIsCaught) {
  struct Case {
    std::string how;
    std::string script;  // runs the probe, "$0", with its input on descriptor 0
    int ignored;
    int caught;
  };
  const Case cases[] = {
      {"a background job of a shell without job control", R"("$0" <&3 & wait)", SIGINT, SIGTERM},
      {"a parent that ignores SIGTERM", R"(trap '' TERM; exec "$0")", SIGTERM, SIGINT},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.how);
    ProbeProcess probe({"/bin/sh", "-c", c.script, QM_QUIT_SIGNALS_PROBE});
    ASSERT_TRUE(probe.started());
    const pid_t pid = ready_probe(probe);
    ASSERT_NE(pid, 0);
    ASSERT_EQ(::kill(pid, c.ignored), 0);
    EXPECT_EQ(ask_noted(probe), "nothing");
    ASSERT_EQ(::kill(pid, c.caught), 0);
    EXPECT_EQ(ask_noted(probe), "noted");
    probe.close_input();
    const auto status = probe.wait_end();
    ASSERT_TRUE(status) << "still running";
    EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << "wait status " << *status;
  }
}

}  // namespace
}  // namespace qm::platform
