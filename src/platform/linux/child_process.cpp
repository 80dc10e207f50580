/*
 * Runs a program looked up through PATH with standard input from /dev/null, and captures its
 * standard output and standard error through two close-on-exec pipes. It reports whether the
 * program exited with status 0. The steps run in this order: make the pipes, spawn the child,
 * close the parent's write ends, drain both pipes until both reach end of file, then reap the
 * child. The wrapper types close descriptors and destroy the spawn structures on every return
 * path.
 */
#include "platform/linux/child_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <utility>

#include "platform/linux/os_error.h"

namespace qm::platform {
namespace {

// Owns one descriptor, with -1 meaning none. A move hands it over and leaves the source at -1.
class UniqueFd {
 public:
  UniqueFd() = default;
  explicit UniqueFd(int fd) : fd_(fd) {}
  UniqueFd(UniqueFd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  UniqueFd& operator=(UniqueFd&& other) noexcept {
    // A self-move keeps the descriptor: the exchange empties fd_ first, so reset closes nothing
    // and puts the descriptor back.
    reset(std::exchange(other.fd_, -1));
    return *this;
  }
  ~UniqueFd() { reset(); }

  int get() const noexcept { return fd_; }
  void reset(int fd = -1) noexcept {
    if (fd_ >= 0) ::close(fd_);
    fd_ = fd;
  }

 private:
  int fd_ = -1;
};

struct Pipe {
  UniqueFd read_end;
  UniqueFd write_end;
};

// Close-on-exec on both ends: a child started meanwhile by another thread inherits neither.
Result<Pipe> make_pipe() {
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) return fail(os_error_text(errno));
  return Pipe{UniqueFd(fds[0]), UniqueFd(fds[1])};
}

class SpawnFileActions {
 public:
  SpawnFileActions() { ::posix_spawn_file_actions_init(&actions_); }
  ~SpawnFileActions() { ::posix_spawn_file_actions_destroy(&actions_); }
  SpawnFileActions(const SpawnFileActions&) = delete;
  SpawnFileActions& operator=(const SpawnFileActions&) = delete;
  posix_spawn_file_actions_t* get() noexcept { return &actions_; }

 private:
  posix_spawn_file_actions_t actions_{};
};

class SpawnAttributes {
 public:
  SpawnAttributes() { ::posix_spawnattr_init(&attributes_); }
  ~SpawnAttributes() { ::posix_spawnattr_destroy(&attributes_); }
  SpawnAttributes(const SpawnAttributes&) = delete;
  SpawnAttributes& operator=(const SpawnAttributes&) = delete;
  posix_spawnattr_t* get() noexcept { return &attributes_; }

 private:
  posix_spawnattr_t attributes_{};
};

// Reads both pipes to their end, whichever has data, so a child that fills one while we
// wait on the other cannot block.
void read_both(UniqueFd& out, std::string& out_bytes, UniqueFd& err, std::string& err_bytes) {
  std::array<char, 4096> buffer{};
  while (out.get() >= 0 || err.get() >= 0) {
    // A stream already closed has fd -1, which poll skips.
    std::array<pollfd, 2> polled{pollfd{out.get(), POLLIN, 0}, pollfd{err.get(), POLLIN, 0}};
    // With a timeout of -1, poll waits until some data or a hang-up arrives. An interrupted call
    // retries; any other error stops reading with what has been gathered so far.
    if (::poll(polled.data(), polled.size(), -1) < 0) {
      if (errno == EINTR) continue;
      return;
    }
    const std::array<std::pair<UniqueFd*, std::string*>, 2> streams{std::pair{&out, &out_bytes},
                                                                    std::pair{&err, &err_bytes}};
    for (std::size_t i = 0; i < streams.size(); ++i) {
      // A hang-up can arrive without POLLIN; the read then returns 0 and the stream is closed.
      if (polled[i].fd < 0 || polled[i].revents == 0) continue;
      const ssize_t n = ::read(polled[i].fd, buffer.data(), buffer.size());
      if (n > 0) {
        streams[i].second->append(buffer.data(), static_cast<std::size_t>(n));
      } else if (n == 0 || errno != EINTR) {
        streams[i].first->reset();
      }
    }
  }
}

bool wait_for_success(pid_t pid) {
  int status = 0;
  // An interrupted wait retries; any other failure counts as not succeeded.
  while (::waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return false;
  }
  // Only a normal exit with status 0 succeeds; a child killed by a signal fails.
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace

Result<ChildExit> run_captured(const std::vector<std::string>& argv) {
  // With no arguments there is no program name to spawn.
  if (argv.empty()) return fail("no program given");
  auto out = make_pipe();
  if (!out) return fail(out.error().message);
  auto err = make_pipe();
  if (!err) return fail(err.error().message);

  SpawnFileActions actions;
  ::posix_spawn_file_actions_addopen(actions.get(), STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  ::posix_spawn_file_actions_adddup2(actions.get(), out->write_end.get(), STDOUT_FILENO);
  ::posix_spawn_file_actions_adddup2(actions.get(), err->write_end.get(), STDERR_FILENO);
  // The child starts with no blocked signals, whatever the calling thread blocks.
  SpawnAttributes attributes;
  sigset_t no_signals;
  sigemptyset(&no_signals);
  ::posix_spawnattr_setsigmask(attributes.get(), &no_signals);
  ::posix_spawnattr_setflags(attributes.get(), POSIX_SPAWN_SETSIGMASK);

  std::vector<char*> arguments;
  arguments.reserve(argv.size() + 1);
  // posix_spawnp takes a non-const char* array, hence the cast. The array must end with a null
  // pointer.
  for (const auto& argument : argv) arguments.push_back(const_cast<char*>(argument.c_str()));
  arguments.push_back(nullptr);

  pid_t pid = 0;
  const int spawn_error = ::posix_spawnp(&pid, arguments[0], actions.get(), attributes.get(),
                                         arguments.data(), environ);
  // posix_spawnp returns its error number instead of setting errno.
  if (spawn_error != 0) return fail(os_error_text(spawn_error));

  // Only the child may hold the write ends now, so the reads see end of file when it ends.
  out->write_end.reset();
  err->write_end.reset();
  ChildExit exit;
  // Both pipes are drained before waiting for the child, because a child blocked on a full pipe
  // would never exit.
  read_both(out->read_end, exit.standard_output, err->read_end, exit.standard_error);
  exit.succeeded = wait_for_success(pid);
  return exit;
}

}  // namespace qm::platform
