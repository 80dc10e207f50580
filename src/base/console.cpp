#include "base/console.h"

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <mutex>
#include <string>

#include "base/lock_by.h"

namespace qm::console {
namespace {

using Clock = std::chrono::steady_clock;

struct StreamLock {
  std::mutex mutex;
  int fd;
};

StreamLock& lock_for(Stream stream) noexcept {
  static StreamLock out{{}, STDOUT_FILENO};
  static StreamLock err{{}, STDERR_FILENO};
  return stream == Stream::Out ? out : err;
}

void write_all(int fd, std::string_view bytes) noexcept {
  while (!bytes.empty()) {
    const ssize_t written = ::write(fd, bytes.data(), bytes.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      return;  // nowhere left to report a console failure
    }
    bytes.remove_prefix(static_cast<size_t>(written));
  }
}

// Whether `fd` has room for PIPE_BUF bytes by `deadline`, and a reader.
bool wait_for_room(int fd, Clock::time_point deadline) noexcept {
  for (;;) {
    // Looked at once more when the time is up: a stream that takes lines is not refused.
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
    const auto timeout = std::clamp<std::chrono::milliseconds::rep>(left.count(), 0, INT_MAX);
    pollfd polled{fd, POLLOUT, 0};
    const int ready = ::poll(&polled, 1, static_cast<int>(timeout));
    if (ready < 0 && errno == EINTR) continue;
    // POLLERR comes with POLLOUT when the reader has gone, POLLNVAL on a closed descriptor.
    return ready == 1 && polled.revents == POLLOUT;
  }
}

bool write_all_by(int fd, std::string_view bytes, Clock::time_point deadline) noexcept {
  while (!bytes.empty()) {
    if (!wait_for_room(fd, deadline)) return false;
    // A pipe with room takes up to PIPE_BUF bytes whole: a larger write could wait for more.
    const ssize_t written =
        ::write(fd, bytes.data(), std::min<std::size_t>(bytes.size(), PIPE_BUF));
    if (written < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    bytes.remove_prefix(static_cast<size_t>(written));
  }
  return true;
}

}  // namespace

void write_raw(Stream stream, std::string_view text) noexcept {
  StreamLock& target = lock_for(stream);
  const std::lock_guard guard(target.mutex);
  write_all(target.fd, text);
}

void write_line(Stream stream, std::string_view line) noexcept {
  try {
    std::string whole;
    whole.reserve(line.size() + 1);
    whole.append(line);
    whole.push_back('\n');
    write_raw(stream, whole);
  } catch (...) {
    // Out of memory for the copy: write the two pieces under one lock instead.
    StreamLock& target = lock_for(stream);
    const std::lock_guard guard(target.mutex);
    write_all(target.fd, line);
    write_all(target.fd, "\n");
  }
}

bool write_line_by(Stream stream, std::string_view line, Clock::time_point deadline) noexcept {
  StreamLock& target = lock_for(stream);
  std::unique_lock guard(target.mutex, std::defer_lock);
  if (!lock_by(guard, deadline)) return false;
  // Two writes, so that nothing is allocated: the lock keeps the line whole among ours.
  return write_all_by(target.fd, line, deadline) && write_all_by(target.fd, "\n", deadline);
}

}  // namespace qm::console
