#pragma once

// Other X clients for clipboard tests: xclip and xsel, run through the shell, and X
// servers of a test's own.

#include <sys/types.h>

#include <string>
#include <string_view>
#include <vector>

namespace qm::test {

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

// The hostile clipboard owner `program` in `mode` (with the text `text` where the mode
// serves one), in the background; the constructor returns once it owns CLIPBOARD, and
// the object's end ends it.
class HostileOwner {
 public:
  HostileOwner(const std::string& program, const std::string& mode, std::string_view text = {});
  HostileOwner(const HostileOwner&) = delete;
  HostileOwner& operator=(const HostileOwner&) = delete;
  ~HostileOwner();
  // Whether a hostile owner holds CLIPBOARD (it lists a target of its own).
  static bool owns();
  // What it has reported so far: a line "request TARGET top-level|nested" for each text
  // request it received, and any failure of its own.
  std::vector<std::string> report() const;
  // The number of text requests it received.
  std::size_t text_requests() const;

 private:
  TempFile text_;
  TempFile report_;
  pid_t pid_ = 0;
};

// An Xvfb of the test's own on a display number that the object holds from its making to
// its end: a lock file of this process, in place the whole time (the server runs without
// one of its own), keeps other X servers and other tests' servers off it.
class PrivateXServer {
 public:
  PrivateXServer();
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

  int number_ = -1;
  std::string display_;
  pid_t pid_ = 0;
};

}  // namespace qm::test
