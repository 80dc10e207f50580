#pragma once

// A helper program that a test starts and drives: its standard input, output and error on
// descriptors of the test, and SIGTERM and SIGINT at their default actions whatever the
// test's own are, so that what it makes of signals is its own doing. Every wait is
// bounded, so a probe that hangs fails its test instead of hanging it; one still running
// when the object goes is killed and reaped.

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

namespace qm::testing {

// Generous, for a sanitizer build on a busy machine: only a hang reaches it.
inline constexpr std::chrono::seconds kProbeWait{60};

// Whether thread `tid` of process `pid` comes to wait in one of the system calls that
// `calls` begin (its number, then its first arguments as the kernel reports them, in hex)
// within kProbeWait.
inline bool wait_until_in_system_call(pid_t pid, pid_t tid,
                                      std::initializer_list<std::string> calls) {
  const std::string file =
      "/proc/" + std::to_string(pid) + "/task/" + std::to_string(tid) + "/syscall";
  const auto deadline = std::chrono::steady_clock::now() + kProbeWait;
  for (;;) {
    std::string current;
    std::getline(std::ifstream(file), current);
    for (const std::string& call : calls) {
      if (current.starts_with(call)) return true;
    }
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds{5});
  }
}

class OwnedFd {
 public:
  explicit OwnedFd(int fd = -1) noexcept : fd_(fd) {}
  OwnedFd(OwnedFd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  OwnedFd& operator=(OwnedFd&& other) noexcept {
    reset(std::exchange(other.fd_, -1));
    return *this;
  }
  ~OwnedFd() { reset(); }
  int get() const noexcept { return fd_; }
  void reset(int fd = -1) noexcept {
    if (fd_ >= 0) ::close(fd_);
    fd_ = fd;
  }

 private:
  int fd_;
};

class ProbeProcess {
 public:
  // Starts the program at the path argv[0] with `argv`. Its input is a socket (so that a
  // write to a probe that has ended fails instead of raising SIGPIPE), also on descriptor
  // 3 for a shell that gives its background jobs /dev/null as their input.
  explicit ProbeProcess(const std::vector<std::string>& argv) {
    int input[2];
    int output[2];
    int error[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, input) != 0 ||
        ::pipe2(output, O_CLOEXEC) != 0 || ::pipe2(error, O_CLOEXEC) != 0) {
      return;
    }
    input_.reset(input[0]);
    output_.reset(output[0]);
    error_.reset(error[0]);
    const OwnedFd child_input(input[1]);
    const OwnedFd child_output(output[1]);
    const OwnedFd child_error(error[1]);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, child_input.get(), STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, child_input.get(), 3);
    posix_spawn_file_actions_adddup2(&actions, child_output.get(), STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, child_error.get(), STDERR_FILENO);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t quit_signals;
    sigemptyset(&quit_signals);
    sigaddset(&quit_signals, SIGTERM);
    sigaddset(&quit_signals, SIGINT);
    posix_spawnattr_setsigdefault(&attributes, &quit_signals);
    sigset_t none;
    sigemptyset(&none);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);

    std::vector<char*> args;
    for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);
    if (::posix_spawn(&pid_, argv[0].c_str(), &actions, &attributes, args.data(), environ) != 0) {
      pid_ = -1;
    }
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
  }

  ProbeProcess(const ProbeProcess&) = delete;
  ProbeProcess& operator=(const ProbeProcess&) = delete;

  ~ProbeProcess() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGKILL);
    int status = 0;
    ::waitpid(pid_, &status, 0);
  }

  bool started() const noexcept { return pid_ > 0; }

  // The next line of its standard output, without the line feed; nothing at the end of
  // the output or when no line comes within kProbeWait.
  std::optional<std::string> read_line() {
    const auto deadline = std::chrono::steady_clock::now() + kProbeWait;
    for (;;) {
      if (const auto end = pending_output_.find('\n'); end != std::string::npos) {
        std::string line = pending_output_.substr(0, end);
        pending_output_.erase(0, end + 1);
        return line;
      }
      if (!read_some(output_.get(), pending_output_, deadline)) return std::nullopt;
    }
  }

  // All that it writes on standard error until it closes it (it ends), within kProbeWait.
  std::string read_error_to_end() {
    const auto deadline = std::chrono::steady_clock::now() + kProbeWait;
    std::string text;
    while (read_some(error_.get(), text, deadline)) {
    }
    return text;
  }

  // Whether `bytes` reached its standard input whole.
  bool send(std::string_view bytes) {
    return ::send(input_.get(), bytes.data(), bytes.size(), MSG_NOSIGNAL) ==
           static_cast<ssize_t>(bytes.size());
  }

  void close_input() { input_.reset(); }

  // Whether its main thread comes to wait in poll(2) or ppoll(2), as an idle event loop
  // does, within kProbeWait.
  bool wait_until_polling() const {
    return wait_until_in_system_call(
        pid_, pid_, {std::to_string(SYS_poll) + " ", std::to_string(SYS_ppoll) + " "});
  }

  // Sends `number` to its main thread.
  void send_signal(int number) const { ::tgkill(pid_, pid_, number); }

  // Its wait status once it has ended; nothing when it is still running after kProbeWait,
  // and it is then killed.
  std::optional<int> wait_end() {
    if (pid_ <= 0) return std::nullopt;
    const auto deadline = std::chrono::steady_clock::now() + kProbeWait;
    int status = 0;
    while (::waitpid(pid_, &status, WNOHANG) == 0) {
      if (std::chrono::steady_clock::now() > deadline) return std::nullopt;
      ::usleep(10'000);
    }
    pid_ = -1;
    return status;
  }

 private:
  // Appends what `fd` gives next; false at its end or when nothing comes by `deadline`.
  static bool read_some(int fd, std::string& text, std::chrono::steady_clock::time_point deadline) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    pollfd polled{fd, POLLIN, 0};
    if (left.count() <= 0 || ::poll(&polled, 1, static_cast<int>(left.count())) != 1) {
      return false;
    }
    char buffer[4096];
    const ssize_t got = ::read(fd, buffer, sizeof buffer);
    if (got <= 0) return false;
    text.append(buffer, static_cast<std::size_t>(got));
    return true;
  }

  pid_t pid_ = -1;
  OwnedFd input_;
  OwnedFd output_;
  OwnedFd error_;
  std::string pending_output_;
};

}  // namespace qm::testing
