#include "platform/quit_signals.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>

#include <csignal>
#include <filesystem>
#include <iterator>

namespace qm::platform {
namespace {

std::ptrdiff_t open_fds() {
  return std::distance(std::filesystem::directory_iterator("/proc/self/fd"), {});
}

bool readable(int fd) {
  pollfd polled{fd, POLLIN, 0};
  return ::poll(&polled, 1, 0) == 1 && (polled.revents & POLLIN) != 0;
}

TEST(QuitSignals, EitherSignalMakesThePipeReadableAndItsEarlierActionComesBack) {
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

}  // namespace
}  // namespace qm::platform
