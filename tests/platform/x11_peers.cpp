#include "x11_peers.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <stdexcept>
#include <vector>

extern char** environ;

namespace qm::test {
namespace {

int exit_status(int wait_status) { return WIFEXITED(wait_status) ? WEXITSTATUS(wait_status) : -1; }

void must_succeed(const std::string& command) {
  if (run_shell(command) != 0) throw std::runtime_error("command failed: " + command);
}

// xclip and xsel return before their forked owner has taken the selection: wait until
// another client reads the bytes from it.
void wait_until_served(const TempFile& file, std::string_view target, const std::string& env) {
  const std::string read =
      env + "xclip -selection clipboard -o -t '" + std::string(target) + "' 2>/dev/null";
  for (int attempt = 0; attempt < 500; ++attempt) {
    if (shell_output(read).bytes == file.bytes()) return;
    ::usleep(10'000);
  }
  throw std::runtime_error("the new clipboard owner never served its text");
}

}  // namespace

TempFile::TempFile(std::string_view bytes) : bytes_(bytes) {
  const char* dir = std::getenv("TMPDIR");
  std::string name = std::string(dir != nullptr && *dir != '\0' ? dir : "/tmp") + "/qm-clip.XXXXXX";
  const int fd = ::mkstemp(name.data());
  if (fd < 0) throw std::runtime_error("mkstemp failed");
  ::close(fd);
  path_ = name;
  std::ofstream(path_, std::ios::binary)
      .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

TempFile::~TempFile() { ::unlink(path_.c_str()); }

int run_shell(const std::string& command) { return exit_status(std::system(command.c_str())); }

CommandOutput shell_output(const std::string& command) {
  struct ClosePipe {
    void operator()(FILE* pipe) const noexcept { pclose(pipe); }
  };
  CommandOutput output;
  FILE* raw = popen(command.c_str(), "r");
  if (raw == nullptr) return output;
  std::unique_ptr<FILE, ClosePipe> pipe{raw};
  char buffer[1 << 16];
  std::size_t got = 0;
  while ((got = std::fread(buffer, 1, sizeof buffer, pipe.get())) > 0)
    output.bytes.append(buffer, got);
  output.status = exit_status(pclose(pipe.release()));
  return output;
}

// The forked xclip owner keeps the streams it was given: send them nowhere, or the
// caller would wait for it to exit.
void xclip_set(const TempFile& file, std::string_view target, std::string_view display) {
  const std::string env = display.empty() ? "" : "DISPLAY='" + std::string(display) + "' ";
  must_succeed(env + "xclip -selection clipboard -t '" + std::string(target) + "' -i '" +
               file.path() + "' >/dev/null 2>&1");
  wait_until_served(file, target, env);
}

CommandOutput xclip_get(std::string_view target) {
  return shell_output("xclip -selection clipboard -o -t '" + std::string(target) + "' 2>/dev/null");
}

void xsel_clear() { must_succeed("xsel --clipboard --clear"); }

void xsel_set(const TempFile& file) {
  must_succeed("xsel --clipboard --input <'" + file.path() + "'");
  wait_until_served(file, "UTF8_STRING", "");
}

HostileOwner::HostileOwner(const std::string& program, const std::string& mode,
                           std::string_view text)
    : text_(text), report_("") {
  const CommandOutput started = shell_output("'" + program + "' " + mode + " '" + text_.path() +
                                             "' >'" + report_.path() + "' 2>&1 & echo $!");
  pid_ = std::stoi(started.bytes);
  for (int attempt = 0; attempt < 500 && !owns(); ++attempt) ::usleep(10'000);
}

std::vector<std::string> HostileOwner::report() const {
  std::vector<std::string> lines;
  std::ifstream file(report_.path());
  for (std::string line; std::getline(file, line);) lines.push_back(line);
  return lines;
}

std::size_t HostileOwner::text_requests() const {
  std::size_t count = 0;
  for (const std::string& line : report()) count += line.starts_with("request ") ? 1u : 0u;
  return count;
}

HostileOwner::~HostileOwner() { ::kill(pid_, SIGKILL); }

bool HostileOwner::owns() {
  return shell_output("xclip -selection clipboard -o -t TARGETS 2>/dev/null").bytes ==
         "TARGETS\nUTF8_STRING\nQM_HOSTILE_OWNER\n";
}

namespace {

std::string lock_file(int number) { return "/tmp/.X" + std::to_string(number) + "-lock"; }

}  // namespace

PrivateXServer::PrivateXServer() {
  for (number_ = 200; number_ < 300; ++number_) {
    const std::string socket = "/tmp/.X11-unix/X" + std::to_string(number_);
    if (::access(socket.c_str(), F_OK) != 0 && hold_display()) {
      display_ = ":" + std::to_string(number_);
      return;
    }
  }
  number_ = -1;
}

PrivateXServer::~PrivateXServer() {
  stop();
  if (!display_.empty()) ::unlink(lock_file(number_).c_str());
}

// Creates the display's lock file with this process's id, as an X server does for itself.
bool PrivateXServer::hold_display() {
  const int fd = ::open(lock_file(number_).c_str(), O_WRONLY | O_CREAT | O_EXCL, 0444);
  if (fd < 0) return false;
  char pid[16];
  const int length = std::snprintf(pid, sizeof pid, "%10d\n", static_cast<int>(::getpid()));
  const bool written = ::write(fd, pid, static_cast<std::size_t>(length)) == length;
  ::close(fd);
  if (!written) ::unlink(lock_file(number_).c_str());
  return written;
}

bool PrivateXServer::start() {
  if (display_.empty() || pid_ > 0) return false;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  std::string program = "Xvfb";
  std::string nolisten = "-nolisten";
  std::string tcp = "tcp";
  // Our lock file stays in place while the server runs: were it handed over to the server,
  // another test could take the display in between.
  std::string nolock = "-nolock";
  std::vector<char*> argv{program.data(), display_.data(), nolisten.data(),
                          tcp.data(),     nolock.data(),   nullptr};
  const int failed = posix_spawnp(&pid_, "Xvfb", &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (failed != 0) {
    pid_ = 0;
    return false;
  }
  const std::string probe = "DISPLAY='" + display_ + "' xdpyinfo >/dev/null 2>&1";
  for (int attempt = 0; attempt < 500; ++attempt) {
    if (run_shell(probe) == 0) return true;
    ::usleep(10'000);
  }
  return false;
}

void PrivateXServer::stop() {
  if (pid_ <= 0) return;
  ::kill(pid_, SIGTERM);
  int status = 0;
  ::waitpid(pid_, &status, 0);
  pid_ = 0;
}

}  // namespace qm::test
