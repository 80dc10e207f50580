// quit_signals_probe: catches SIGTERM and SIGINT as the program does, and never reads what
// they note, like an event loop that is stuck. Prints "ready" and its process id, then,
// for each byte read from standard input, "noted" when a quit signal has been noted so
// far, else "nothing". Ends with status 0 at the end of its input.
//
// It has no other thread: a signal sent before a byte is handled before the read of that
// byte returns, so each answer takes in every signal sent before its question.

#include <poll.h>
#include <unistd.h>

#include <cerrno>

#include "base/console.h"
#include "platform/quit_signals.h"

int main() {
  const auto caught = qm::platform::QuitSignals::catch_signals();
  if (!caught) {
    qm::console::err("{}", caught.error().message);
    return 1;
  }
  qm::console::out("ready {}", ::getpid());
  for (;;) {
    char byte = 0;
    const ssize_t got = ::read(STDIN_FILENO, &byte, 1);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return 0;
    pollfd polled{(*caught)->readable_fd(), POLLIN, 0};
    const bool noted = ::poll(&polled, 1, 0) == 1;
    qm::console::out("{}", noted ? "noted" : "nothing");
  }
}
