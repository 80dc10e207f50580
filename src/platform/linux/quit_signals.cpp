#include "platform/quit_signals.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <utility>

#include "platform/linux/os_error.h"

namespace qm::platform {
namespace {

// The pipe's write end while the signals are caught, else -1, and whether one of them has
// arrived since. A signal handler can reach nothing but process-wide state, and signal
// actions are process-wide too.
std::atomic<int> quit_pipe_write{-1};
std::atomic<bool> quit_signal_noted{false};
static_assert(std::atomic<int>::is_always_lock_free);
static_assert(std::atomic<bool>::is_always_lock_free);

// Ends the process by `signal` itself rather than an exit status, so that a parent sees
// how it ended (a shell stops its script when a child dies of SIGINT). The signal is
// blocked while its handler runs, and is delivered as soon as the handler returns.
void die_of(int signal) noexcept {
  struct sigaction default_action {};
  default_action.sa_handler = SIG_DFL;
  sigemptyset(&default_action.sa_mask);
  ::sigaction(signal, &default_action, nullptr);
  ::raise(signal);
}

extern "C" void note_quit_signal(int signal) {
  if (quit_signal_noted.exchange(true)) {
    die_of(signal);
    return;
  }
  const int saved_errno = errno;
  const char byte = 1;
  // The write end does not block: a full pipe already tells the loop all it needs.
  [[maybe_unused]] const ssize_t written = ::write(quit_pipe_write.load(), &byte, 1);
  errno = saved_errno;
}

bool is_ignored(const struct sigaction& action) noexcept {
  return (action.sa_flags & SA_SIGINFO) == 0 && action.sa_handler == SIG_IGN;
}

}  // namespace

Result<std::unique_ptr<QuitSignals>> QuitSignals::catch_signals() {
  int fds[2];
  // Close-on-exec: a child process must not hold either end.
  if (::pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0) {
    return fail("cannot make the signal pipe: " + os_error_text(errno));
  }
  std::unique_ptr<QuitSignals> caught(new QuitSignals(fds[0], fds[1]));
  int expected = -1;
  if (!quit_pipe_write.compare_exchange_strong(expected, fds[1])) {
    return fail("SIGTERM and SIGINT are already caught");
  }
  caught->catching_ = true;
  quit_signal_noted.store(false);
  struct sigaction action {};
  action.sa_handler = note_quit_signal;
  sigemptyset(&action.sa_mask);
  // Restarted: the threads that the signal interrupts carry on as if nothing happened.
  action.sa_flags = SA_RESTART;
  // Both earlier actions are known before either is replaced, so that both can go back.
  if (::sigaction(SIGTERM, nullptr, &caught->earlier_term_) != 0 ||
      ::sigaction(SIGINT, nullptr, &caught->earlier_int_) != 0) {
    return fail("cannot catch SIGTERM and SIGINT: " + os_error_text(errno));
  }
  for (const auto& [signal, earlier] :
       {std::pair{SIGTERM, &caught->earlier_term_}, std::pair{SIGINT, &caught->earlier_int_}}) {
    // Whoever started the program asked for it to carry on through this signal.
    if (is_ignored(*earlier)) continue;
    if (::sigaction(signal, &action, nullptr) != 0) {
      return fail("cannot catch SIGTERM and SIGINT: " + os_error_text(errno));
    }
  }
  return caught;
}

QuitSignals::~QuitSignals() {
  if (catching_) {
    ::sigaction(SIGTERM, &earlier_term_, nullptr);
    ::sigaction(SIGINT, &earlier_int_, nullptr);
    quit_pipe_write.store(-1);
  }
  ::close(write_fd_);
  ::close(read_fd_);
}

}  // namespace qm::platform
