#include "x11_peers.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <stdexcept>

namespace qm::test {
namespace {

int exit_status(int wait_status) { return WIFEXITED(wait_status) ? WEXITSTATUS(wait_status) : -1; }

void must_succeed(const std::string& command) {
  if (run_shell(command) != 0) throw std::runtime_error("command failed: " + command);
}

// xclip and xsel return before their forked owner has taken the selection: wait until
// another client reads the bytes from it.
void wait_until_served(const TempFile& file, std::string_view target) {
  const std::string read =
      "xclip -selection clipboard -o -t '" + std::string(target) + "' 2>/dev/null";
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
void xclip_set(const TempFile& file, std::string_view target) {
  must_succeed("xclip -selection clipboard -t '" + std::string(target) + "' -i '" + file.path() +
               "' >/dev/null 2>&1");
  wait_until_served(file, target);
}

CommandOutput xclip_get() { return shell_output("xclip -selection clipboard -o 2>/dev/null"); }

void xsel_clear() { must_succeed("xsel --clipboard --clear"); }

void xsel_set(const TempFile& file) {
  must_succeed("xsel --clipboard --input <'" + file.path() + "'");
  wait_until_served(file, "UTF8_STRING");
}

}  // namespace qm::test
