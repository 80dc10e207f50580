#pragma once

// Sends a file descriptor (standard output or error) to a temporary file for the life of
// the object; what was written can be read back at any time.

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <string_view>
#include <thread>

namespace qm::testing {

class CapturedFd {
 public:
  explicit CapturedFd(int fd) : fd_(fd), file_(std::tmpfile()), saved_(::dup(fd)) {
    ::fflush(nullptr);
    ::dup2(::fileno(file_), fd_);
  }
  ~CapturedFd() {
    ::dup2(saved_, fd_);
    ::close(saved_);
    std::fclose(file_);
  }
  CapturedFd(const CapturedFd&) = delete;
  CapturedFd& operator=(const CapturedFd&) = delete;

  std::string text() const {
    std::string bytes;
    char buffer[4096];
    for (off_t at = 0;;) {
      const ssize_t n = ::pread(::fileno(file_), buffer, sizeof buffer, at);
      if (n <= 0) return bytes;
      bytes.append(buffer, static_cast<std::size_t>(n));
      at += n;
    }
  }

  // Waits (up to a generous limit, for slow sanitizer builds) until `expected` was written.
  bool wait_for(std::string_view expected) const {
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (text().find(expected) == std::string::npos) {
      if (std::chrono::steady_clock::now() > give_up) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
  }

 private:
  int fd_;
  std::FILE* file_;
  int saved_;
};

}  // namespace qm::testing
