#include "base/console.h"

#include <unistd.h>

#include <cerrno>
#include <mutex>
#include <string>

namespace qm::console {
namespace {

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

}  // namespace qm::console
