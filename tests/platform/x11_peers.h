#pragma once

// Other X clients for clipboard tests: xclip and xsel, run through the shell.

#include <string>
#include <string_view>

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

// Makes xclip the CLIPBOARD owner of the file's bytes as `target`; returns once it serves them.
void xclip_set(const TempFile& file, std::string_view target = "UTF8_STRING");
// Reads CLIPBOARD as UTF8_STRING with xclip.
CommandOutput xclip_get();
// Leaves CLIPBOARD without an owner.
void xsel_clear();
// Makes xsel the CLIPBOARD owner of the file's bytes; returns once it serves them.
void xsel_set(const TempFile& file);

}  // namespace qm::test
