#pragma once

// Standard output or error made a pipe that a test controls: left unread and full, so
// that the writers wait in write(2); read again; or without a reader.

#include <fcntl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <future>
#include <string>
#include <string_view>

#include "probe_process.h"

namespace qm::testing {

// What fill_pipe writes, line by line.
inline constexpr std::string_view kFillerLine = "filler\n";

// Fills the pipe that `fd` writes to until a write would wait. The descriptor must be the
// test's own: it is made non-blocking meanwhile, for every process that shares it.
inline void fill_pipe(int fd) {
  const int flags = ::fcntl(fd, F_GETFL);
  ::fcntl(fd, F_SETFL, flags | O_NONBLOCK);
  // Lines shorter than PIPE_BUF go in whole or not at all.
  while (::write(fd, kFillerLine.data(), kFillerLine.size()) > 0) {
  }
  ::fcntl(fd, F_SETFL, flags);
}

// `text` without the lines that fill_pipe wrote.
inline std::string without_filler(std::string text) {
  for (auto at = text.find(kFillerLine); at != std::string::npos; at = text.find(kFillerLine)) {
    text.erase(at, kFillerLine.size());
  }
  return text;
}

// Whether thread `tid` of this process waits in write(2) on `fd` within kProbeWait.
inline bool wait_until_blocked_in_write(pid_t tid, int fd) {
  return wait_until_in_system_call(::getpid(), tid,
                                   {std::to_string(SYS_write) + " 0x" + std::to_string(fd) + " "});
}

// Sends descriptor `fd` (standard output or error) to a new pipe for the life of the
// object, or until restore().
class RedirectedToPipe {
 public:
  explicit RedirectedToPipe(int fd) : fd_(fd), saved_(::dup(fd)) {
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC) != 0) std::abort();
    std::fflush(nullptr);
    ::dup2(ends[1], fd_);
    ::close(ends[1]);
    read_end_.reset(ends[0]);
  }
  RedirectedToPipe(const RedirectedToPipe&) = delete;
  RedirectedToPipe& operator=(const RedirectedToPipe&) = delete;
  ~RedirectedToPipe() { restore(); }

  void fill() { fill_pipe(fd_); }
  void close_read_end() { read_end_.reset(); }

  // Reads the pipe in the background until every write end is closed (restore() closes
  // the test's): what it gives is all that went through it.
  std::future<std::string> read_in_background() {
    return std::async(std::launch::async, [fd = read_end_.get()] {
      std::string text;
      char buffer[4096];
      for (;;) {
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) return text;
        text.append(buffer, static_cast<std::size_t>(got));
      }
    });
  }

  void restore() {
    if (saved_.get() < 0) return;
    ::dup2(saved_.get(), fd_);
    saved_.reset();
  }

 private:
  int fd_;
  OwnedFd saved_;
  OwnedFd read_end_;
};

}  // namespace qm::testing
