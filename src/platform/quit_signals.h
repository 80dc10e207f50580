#pragma once

// SIGTERM (the session ending at logout, `kill`) and SIGINT (Ctrl+C in a terminal) turned
// into a file descriptor that becomes readable when either arrives, so that the program's
// own event loop ends it in order. The handler only writes one byte to a pipe, which is
// all that is safe inside a signal handler. A second signal while the first is handled is
// the way out of a loop that is stuck: the process ends at once, killed by that signal's
// default action. A signal ignored when they are caught (as a shell without job control
// leaves SIGINT for its background jobs, or a parent's `trap '' TERM`) stays ignored. No
// signal is blocked, so the child processes the program starts inherit no blocked signal
// mask.

#include <csignal>
#include <memory>

#include "base/result.h"

namespace qm::platform {

class QuitSignals {
 public:
  // Catches both signals from now on, for as long as the object lives; one object at a
  // time. Error: why they could not be caught (their earlier actions then stay).
  static Result<std::unique_ptr<QuitSignals>> catch_signals();

  // Gives both signals back their earlier actions.
  ~QuitSignals();
  QuitSignals(const QuitSignals&) = delete;
  QuitSignals& operator=(const QuitSignals&) = delete;

  // Readable once either signal has arrived; the bytes in it are not read here.
  int readable_fd() const noexcept { return read_fd_; }

 private:
  QuitSignals(int read_fd, int write_fd) noexcept : read_fd_(read_fd), write_fd_(write_fd) {}

  int read_fd_;
  int write_fd_;
  bool catching_ = false;  // the signals' actions and the handler's pipe are this object's
  struct sigaction earlier_term_ {};
  struct sigaction earlier_int_ {};
};

}  // namespace qm::platform
