#pragma once

// Other X clients for clipboard tests: xclip and xsel, run through the shell, programs of
// the test's own, and X servers of a test's own. Every outside client runs under a time
// limit, and every program the test starts is reaped, so that a client stuck on an owner
// that will never answer fails its test instead of hanging it.

#include <sys/types.h>

#include <chrono>
#include <csignal>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qm::test {

// How long one run of an outside X client (xclip, xsel, xdpyinfo) may take: ample on a
// slow, busy machine, yet bounded.
inline constexpr int kClientTimeLimitSeconds = 20;
// How long a test waits for another client to reach a state (own the clipboard, serve a
// text, give it up) before it fails.
inline constexpr std::chrono::seconds kPeerWait{30};

// A file holding given bytes, removed with the object.
class TempFile {
 public:
  explicit TempFile(std::string_view bytes);
  TempFile(const TempFile&) = delete;
  TempFile& operator=(const TempFile&) = delete;
  ~TempFile();
  const std::string& path() const { return path_; }
  const std::string& bytes() const { return bytes_; }

 private:
  std::string bytes_;
  std::string path_;
};

struct CommandOutput {
  int status = -1;  // the exit status, -1 when the command did not exit normally
  std::string bytes;
};

// `client`, an X client's command line for /bin/sh, ended when it runs longer than
// kClientTimeLimitSeconds (exit status 124 or 137 then).
std::string time_limited(std::string_view client);
// Runs `command` with /bin/sh and returns its exit status.
int run_shell(const std::string& command);
// Runs `command` with /bin/sh and returns its exit status and standard output.
CommandOutput shell_output(const std::string& command);

// Makes xclip the CLIPBOARD owner of the file's bytes as `target` on `display` (empty:
// $DISPLAY); returns once it serves them.
void xclip_set(const TempFile& file, std::string_view target = "UTF8_STRING",
               std::string_view display = {});
// Reads CLIPBOARD as `target` with xclip.
CommandOutput xclip_get(std::string_view target = "UTF8_STRING");
// Leaves CLIPBOARD without an owner.
void xsel_clear();
// Makes xsel the CLIPBOARD owner of the file's bytes; returns once it serves them.
void xsel_set(const TempFile& file);

// The CLIPBOARD owner on `display` (empty: $DISPLAY), asked over a connection of this
// process; nothing when the display cannot be reached.
std::optional<std::uint32_t> clipboard_owner(std::string_view display = {});
// Waits until the X server names none of `windows` as the CLIPBOARD owner (or is gone):
// once a killed owner's connection has closed, no request can reach it any more.
void wait_until_clipboard_left_by(const std::vector<std::uint32_t>& windows,
                                  std::string_view display = {});

// A program started by the test itself, without a shell, so that it can be reaped: its
// end kills it and waits for it.
class ChildProgram {
 public:
  // Starts `argv[0]` (looked up through PATH) with DISPLAY set to `display` unless that is
  // empty, its standard output and error written to the given files (empty: nowhere).
  ChildProgram(const std::vector<std::string>& argv, std::string_view display,
               const std::string& output_path = {}, const std::string& error_path = {});
  ChildProgram(const ChildProgram&) = delete;
  ChildProgram& operator=(const ChildProgram&) = delete;
  ~ChildProgram();
  pid_t pid() const { return pid_; }
  // Whether it has not ended yet.
  bool running();
  void signal(int number) const;
  // Sends it `number` and waits until it has ended: SIGKILL ends it even when stopped.
  void kill_and_reap(int number = SIGKILL);

 private:
  pid_t pid_ = 0;
};

// The hostile clipboard owner `program` in `mode` (with the text `text` where the mode
// serves one) on `display` (empty: $DISPLAY); the constructor returns once it owns
// CLIPBOARD. Its end kills it and waits until the X server has seen it go.
class HostileOwner {
 public:
  HostileOwner(const std::string& program, const std::string& mode, std::string_view text = {},
               std::string_view display = {});
  HostileOwner(const HostileOwner&) = delete;
  HostileOwner& operator=(const HostileOwner&) = delete;
  ~HostileOwner();
  // Whether a hostile owner holds CLIPBOARD on $DISPLAY (it lists a target of its own).
  static bool owns();
  // What it has reported so far: a line "request TARGET top-level|nested" for each text
  // request it received, and any failure of its own.
  std::vector<std::string> report() const;
  // The number of text requests it received up to now (on $DISPLAY, while it owns CLIPBOARD,
  // those still on their way to it included).
  std::size_t text_requests() const;
  // Waits until it says `step` on its progress stream; false when it never does.
  bool reached(std::string_view step) const;
  void signal(int number) const { process_.signal(number); }

 private:
  std::vector<std::string> progress() const;

  TempFile text_;
  TempFile report_;
  TempFile progress_;
  std::string display_;
  mutable ChildProgram process_;
};

// An Xvfb of the test's own on a display number that the object holds from its making to
// its end: a lock file of this process, in place the whole time (the server runs without
// one of its own), keeps other X servers and other tests' servers off it.
class PrivateXServer {
 public:
  // Whether the server reports new selection owners. Xvfb without XFixes aborts when a
  // client leaves while another is connected: a test on it keeps its clients connected
  // until stop(), and asks no outside client (xclip) but the first.
  enum class XFixes { Enabled, Disabled };

  explicit PrivateXServer(XFixes xfixes = XFixes::Enabled);
  PrivateXServer(const PrivateXServer&) = delete;
  PrivateXServer& operator=(const PrivateXServer&) = delete;
  ~PrivateXServer();
  // Empty when no display number was free.
  const std::string& display() const { return display_; }
  // Starts the server (again, after stop) and returns once clients can connect.
  bool start();
  // Ends the server; its clients lose their connections.
  void stop();

 private:
  bool hold_display();

  XFixes xfixes_;
  int number_ = -1;
  std::string display_;
  std::optional<ChildProgram> xvfb_;
};

// Stops `server` at its end: declared after a test's clients, it ends the server before
// them.
class StopFirst {
 public:
  explicit StopFirst(PrivateXServer& server) : server_(server) {}
  StopFirst(const StopFirst&) = delete;
  StopFirst& operator=(const StopFirst&) = delete;
  ~StopFirst() { server_.stop(); }

 private:
  PrivateXServer& server_;
};

}  // namespace qm::test
