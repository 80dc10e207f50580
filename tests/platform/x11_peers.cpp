/*
 * Starts and watches other X clients for clipboard tests. Shell commands go through /bin/sh, each
 * wrapped by time_limited. The xclip and xsel setters then poll with a second read until it
 * returns the file's bytes. clipboard_owner opens its own xcb connection on each call, and
 * wait_until_clipboard_left_by polls it. ChildProgram spawns a program with posix_spawnp and reaps
 * it. HostileOwner runs one of these with three temporary files (text, report, progress) and
 * learns its steps by rereading the progress file, while PrivateXServer claims a display number
 * through its lock file and runs Xvfb as a ChildProgram.
 */
#include "x11_peers.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <stdexcept>
#include <thread>

extern char** environ;

namespace qm::test {
namespace {

using Clock = std::chrono::steady_clock;
constexpr auto kPollInterval = std::chrono::milliseconds{10};

// A process ended by a signal maps to -1, so callers that compare with 0 count it as a failure.
int exit_status(int wait_status) { return WIFEXITED(wait_status) ? WEXITSTATUS(wait_status) : -1; }

void must_succeed(const std::string& command) {
  if (run_shell(command) != 0) throw std::runtime_error("command failed: " + command);
}

std::string display_prefix(std::string_view display) {
  // For example ":201" gives "DISPLAY=':201' " in front of the command, while an empty display
  // leaves the inherited $DISPLAY.
  return display.empty() ? "" : "DISPLAY='" + std::string(display) + "' ";
}

// xclip and xsel return before their forked owner has taken the selection: wait until
// another client reads the bytes from it.
void wait_until_served(const TempFile& file, std::string_view target, std::string_view display) {
  const std::string read =
      display_prefix(display) +
      time_limited("xclip -selection clipboard -o -t '" + std::string(target) + "'") +
      " 2>/dev/null";
  // The total wait is bounded by kPeerWait, and each read within it by time_limited.
  for (const auto give_up = Clock::now() + kPeerWait; Clock::now() < give_up;) {
    // The match must be exact; a failed or partial read returns other bytes, so the loop just
    // tries again.
    if (shell_output(read).bytes == file.bytes()) return;
    std::this_thread::sleep_for(kPollInterval);
  }
  throw std::runtime_error("the new clipboard owner never served its text");
}

std::vector<std::string> lines_of(const std::string& path) {
  std::vector<std::string> lines;
  std::ifstream file(path);
  // A missing or unreadable file yields an empty list, because getline fails at once.
  for (std::string line; std::getline(file, line);) lines.push_back(line);
  return lines;
}

struct CloseConnection {
  void operator()(xcb_connection_t* connection) const noexcept { xcb_disconnect(connection); }
};

}  // namespace

TempFile::TempFile(std::string_view bytes) : bytes_(bytes) {
  const char* dir = std::getenv("TMPDIR");
  // mkstemp replaces the six X characters in place, which is why the name is built in a writable
  // string.
  std::string name = std::string(dir != nullptr && *dir != '\0' ? dir : "/tmp") + "/qm-clip.XXXXXX";
  const int fd = ::mkstemp(name.data());
  if (fd < 0) throw std::runtime_error("mkstemp failed");
  ::close(fd);
  path_ = name;
  std::ofstream(path_, std::ios::binary)
      .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

TempFile::~TempFile() { ::unlink(path_.c_str()); }

std::string time_limited(std::string_view client) {
  // SIGTERM at the limit, SIGKILL a second later for a client that ignores it.
  return "timeout -k 1 " + std::to_string(kClientTimeLimitSeconds) + " " + std::string(client);
}

int run_shell(const std::string& command) { return exit_status(std::system(command.c_str())); }

CommandOutput shell_output(const std::string& command) {
  struct ClosePipe {
    void operator()(FILE* pipe) const noexcept { pclose(pipe); }
  };
  CommandOutput output;
  FILE* raw = popen(command.c_str(), "r");
  // When popen fails, the result keeps status -1 and empty bytes.
  if (raw == nullptr) return output;
  std::unique_ptr<FILE, ClosePipe> pipe{raw};
  char buffer[1 << 16];
  std::size_t got = 0;
  while ((got = std::fread(buffer, 1, sizeof buffer, pipe.get())) > 0)
    output.bytes.append(buffer, got);
  // The pointer is released first so the deleter does not pclose it a second time; pclose's wait
  // status supplies the exit status.
  output.status = exit_status(pclose(pipe.release()));
  return output;
}

// The forked xclip owner keeps the streams it was given: send them nowhere, or the
// caller would wait for it to exit.
void xclip_set(const TempFile& file, std::string_view target, std::string_view display) {
  must_succeed(display_prefix(display) +
               time_limited("xclip -selection clipboard -t '" + std::string(target) + "' -i '" +
                            file.path() + "'") +
               " >/dev/null 2>&1");
  // Reading back through xclip with the same target shows that the forked owner really holds the
  // selection.
  wait_until_served(file, target, display);
}

CommandOutput xclip_get(std::string_view target) {
  return shell_output(
      time_limited("xclip -selection clipboard -o -t '" + std::string(target) + "'") +
      " 2>/dev/null");
}

void xsel_clear() { must_succeed(time_limited("xsel --clipboard --clear")); }

void xsel_set(const TempFile& file) {
  must_succeed(time_limited("xsel --clipboard --input") + " <'" + file.path() + "'");
  // xsel was given no display or target, so the check reads UTF8_STRING on $DISPLAY.
  wait_until_served(file, "UTF8_STRING", "");
}

std::optional<std::uint32_t> clipboard_owner(std::string_view display) {
  const std::string name(display);
  const std::unique_ptr<xcb_connection_t, CloseConnection> connection{
      xcb_connect(name.empty() ? nullptr : name.c_str(), nullptr)};
  if (xcb_connection_has_error(connection.get()) != 0) return std::nullopt;
  constexpr std::string_view kClipboard = "CLIPBOARD";
  // xcb allocates its replies with malloc, hence std::free as the deleter.
  const std::unique_ptr<xcb_intern_atom_reply_t, decltype(&std::free)> atom{
      xcb_intern_atom_reply(
          connection.get(),
          xcb_intern_atom(connection.get(), 0, kClipboard.size(), kClipboard.data()), nullptr),
      &std::free};
  if (!atom) return std::nullopt;
  const std::unique_ptr<xcb_get_selection_owner_reply_t, decltype(&std::free)> owner{
      xcb_get_selection_owner_reply(connection.get(),
                                    xcb_get_selection_owner(connection.get(), atom->atom), nullptr),
      &std::free};
  if (!owner) return std::nullopt;
  // With no owner the server answers window 0, which comes back as a value, not as nullopt.
  return owner->owner;
}

void wait_until_clipboard_left_by(const std::vector<std::uint32_t>& windows,
                                  std::string_view display) {
  if (windows.empty()) return;
  for (const auto give_up = Clock::now() + kPeerWait; Clock::now() < give_up;) {
    const auto owner = clipboard_owner(display);
    // The wait ends when the owner is none of the windows, including no owner at all, or when the
    // display cannot be reached.
    if (!owner || std::find(windows.begin(), windows.end(), *owner) == windows.end()) return;
    std::this_thread::sleep_for(kPollInterval);
  }
  // A timeout only warns; the test goes on.
  std::fprintf(stderr, "x11_peers: the X server still names a gone owner\n");
}

ChildProgram::ChildProgram(const std::vector<std::string>& argv, std::string_view display,
                           const std::string& output_path, const std::string& error_path) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(
      &actions, 1, output_path.empty() ? "/dev/null" : output_path.c_str(), O_WRONLY | O_TRUNC, 0);
  posix_spawn_file_actions_addopen(
      &actions, 2, error_path.empty() ? "/dev/null" : error_path.c_str(), O_WRONLY | O_TRUNC, 0);
  std::vector<std::string> environment;
  for (char** variable = environ; *variable != nullptr; ++variable) {
    // DISPLAY entries are dropped only when a replacement is given, so the child never sees two.
    if (display.empty() || !std::string_view(*variable).starts_with("DISPLAY=")) {
      environment.emplace_back(*variable);
    }
  }
  if (!display.empty()) environment.push_back("DISPLAY=" + std::string(display));
  // The pointers point into the strings, which outlive the spawn call because the returned vectors
  // live until the end of that full expression.
  const auto pointers = [](std::vector<std::string>& strings) {
    std::vector<char*> list;
    for (std::string& s : strings) list.push_back(s.data());
    list.push_back(nullptr);
    return list;
  };
  // The copy is needed because posix_spawnp takes non-const char pointers; argv must not be empty.
  std::vector<std::string> arguments = argv;
  const int failed = posix_spawnp(&pid_, arguments.front().c_str(), &actions, nullptr,
                                  pointers(arguments).data(), pointers(environment).data());
  posix_spawn_file_actions_destroy(&actions);
  // posix_spawnp reports failure through its return value, not through errno.
  if (failed != 0) throw std::runtime_error("could not start " + argv.front());
}

ChildProgram::~ChildProgram() { kill_and_reap(); }

bool ChildProgram::running() {
  if (pid_ <= 0) return false;
  int status = 0;
  // WNOHANG returns 0 while the child runs; any other result means it was reaped or cannot be
  // waited for, so pid_ is cleared.
  if (::waitpid(pid_, &status, WNOHANG) == 0) return true;
  pid_ = 0;  // reaped
  return false;
}

void ChildProgram::signal(int number) const {
  if (pid_ > 0) ::kill(pid_, number);
}

void ChildProgram::kill_and_reap(int number) {
  // The guard matters because kill with pid 0 would signal the whole process group.
  if (pid_ <= 0) return;
  ::kill(pid_, number);
  int status = 0;
  // The wait is retried only when a signal interrupts it.
  while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
  }
  pid_ = 0;
}

HostileOwner::HostileOwner(const std::string& program, const std::string& mode,
                           std::string_view text, std::string_view display)
    : text_(text),
      report_(""),
      progress_(""),
      display_(display),
      process_({program, mode, text_.path()}, display, report_.path(), progress_.path()) {
  // Throwing here still destroys the fully built process_, which kills and reaps the child.
  if (!reached("owns")) throw std::runtime_error("the hostile owner never took the clipboard");
}

HostileOwner::~HostileOwner() {
  // Killing first makes the progress file final; a line such as "owns 4194305" yields window
  // 4194305.
  process_.kill_and_reap();
  std::vector<std::uint32_t> windows;
  for (const std::string& line : progress()) {
    if (line.starts_with("owns "))
      windows.push_back(static_cast<std::uint32_t>(std::stoul(line.substr(5))));
  }
  wait_until_clipboard_left_by(windows, display_);
}

bool HostileOwner::owns() {
  // xclip prints one atom name per line, so only an owner offering exactly these four targets
  // matches.
  return shell_output(time_limited("xclip -selection clipboard -o -t TARGETS") + " 2>/dev/null")
             .bytes == "TARGETS\nTIMESTAMP\nUTF8_STRING\nQM_HOSTILE_OWNER\n";
}

std::vector<std::string> HostileOwner::report() const { return lines_of(report_.path()); }

std::vector<std::string> HostileOwner::progress() const { return lines_of(progress_.path()); }

std::size_t HostileOwner::text_requests() const {
  // It handles requests in order: once it has answered one made now, it has reported every
  // earlier one.
  if (display_.empty()) owns();
  std::size_t count = 0;
  for (const std::string& line : report()) count += line.starts_with("request ") ? 1u : 0u;
  return count;
}

bool HostileOwner::reached(std::string_view step) const {
  for (const auto give_up = Clock::now() + kPeerWait; Clock::now() < give_up;) {
    // Read before the check for its end, so that its last words are not missed.
    for (const std::string& line : progress()) {
      // "owns" matches "owns" and "owns 123" but not "ownsx".
      if (line == step || line.starts_with(std::string(step) + " ")) return true;
    }
    // running() reaps a child that has ended, which is why process_ is mutable.
    if (!process_.running()) return false;
    std::this_thread::sleep_for(kPollInterval);
  }
  return false;
}

namespace {

std::string lock_file(int number) { return "/tmp/.X" + std::to_string(number) + "-lock"; }

}  // namespace

PrivateXServer::PrivateXServer(XFixes xfixes) : xfixes_(xfixes) {
  // A number is taken only when no socket exists for it and its lock file can be created.
  for (number_ = 200; number_ < 300; ++number_) {
    const std::string socket = "/tmp/.X11-unix/X" + std::to_string(number_);
    if (::access(socket.c_str(), F_OK) != 0 && hold_display()) {
      display_ = ":" + std::to_string(number_);
      return;
    }
  }
  // When no number is free, display_ stays empty and start() refuses to run.
  number_ = -1;
}

PrivateXServer::~PrivateXServer() {
  stop();
  // The lock file is removed only when this object created it, which is exactly when display_ was
  // set.
  if (!display_.empty()) ::unlink(lock_file(number_).c_str());
}

// Creates the display's lock file with this process's id, as an X server does for itself.
bool PrivateXServer::hold_display() {
  // O_EXCL makes the creation atomic, so a display already locked by anyone fails here.
  const int fd = ::open(lock_file(number_).c_str(), O_WRONLY | O_CREAT | O_EXCL, 0444);
  if (fd < 0) return false;
  char pid[16];
  // The format takes 11 bytes, for example pid 4242 gives "      4242\n".
  const int length = std::snprintf(pid, sizeof pid, "%10d\n", static_cast<int>(::getpid()));
  const bool written = ::write(fd, pid, static_cast<std::size_t>(length)) == length;
  ::close(fd);
  // A partial write removes the file, so the number is not left locked.
  if (!written) ::unlink(lock_file(number_).c_str());
  return written;
}

bool PrivateXServer::start() {
  if (display_.empty() || xvfb_) return false;
  // Our lock file stays in place while the server runs (-nolock): were it handed over to
  // the server, another test could take the display in between. Without -noreset the
  // server would reset when the probe below leaves, and refuse clients meanwhile.
  std::vector<std::string> arguments{"Xvfb", display_, "-nolisten", "tcp", "-nolock", "-noreset"};
  if (xfixes_ == XFixes::Disabled) {
    arguments.insert(arguments.end(), {"-extension", "XFIXES"});
  }
  try {
    // The empty display makes the server inherit this process's environment unchanged; a spawn
    // failure arrives as an exception.
    xvfb_.emplace(arguments, "");
  } catch (const std::runtime_error&) {
    return false;
  }
  // The probe is the server's only client, so it may leave even without XFixes.
  const std::string probe =
      display_prefix(display_) + time_limited("xdpyinfo") + " >/dev/null 2>&1";
  // The probe is retried until xdpyinfo can connect or kPeerWait has passed.
  for (const auto give_up = Clock::now() + kPeerWait; Clock::now() < give_up;) {
    if (run_shell(probe) == 0) return true;
    std::this_thread::sleep_for(kPollInterval);
  }
  return false;
}

void PrivateXServer::stop() {
  if (!xvfb_) return;
  // The child is reaped here, so the destructor run by reset() finds pid_ at 0 and does nothing.
  xvfb_->kill_and_reap(SIGTERM);
  xvfb_.reset();
}

}  // namespace qm::test
