#pragma once

// Test helpers of the embedding tests: a temporary folder, a captured output stream and
// the loopback model hub, each undone when it goes out of scope.

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "temp_folder.h"

extern char** environ;

namespace qm::ai::testing {

using TempDir = qm::testing::TempFolder;

inline std::string read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// Sends one of the process's streams (1 or 2) to a temporary file while it lives.
class CapturedStream {
 public:
  explicit CapturedStream(int fd) : fd_(fd), file_(std::tmpfile()), saved_(::dup(fd)) {
    std::fflush(nullptr);
    ::dup2(::fileno(file_), fd_);
  }
  ~CapturedStream() {
    restore();
    std::fclose(file_);
  }
  CapturedStream(const CapturedStream&) = delete;
  CapturedStream& operator=(const CapturedStream&) = delete;

  std::string text() {
    restore();
    std::string out;
    std::rewind(file_);
    char buffer[4096];
    std::size_t n = 0;
    while ((n = std::fread(buffer, 1, sizeof buffer, file_)) > 0) out.append(buffer, n);
    return out;
  }

 private:
  void restore() {
    if (saved_ < 0) return;
    std::fflush(nullptr);
    ::dup2(saved_, fd_);
    ::close(saved_);
    saved_ = -1;
  }
  int fd_;
  std::FILE* file_;
  int saved_;
};

// The hub's model repository as the fake hub serves it (see fake_hub.py).
inline constexpr const char* kHubCommit = "0123456789abcdef0123456789abcdef01234567";

// fake_hub.py on a loopback port, serving the files put under root()/{owner}/{name}.
class FakeHub {
 public:
  explicit FakeHub(const std::string& mode) {
    std::filesystem::create_directories(dir_.path() / "root");
    const std::string script = std::string(QM_AI_TEST_DIR) + "/fake_hub.py";
    const std::string root = (dir_.path() / "root").string();
    const std::string port_file = (dir_.path() / "port").string();
    const std::string log = log_path().string();
    std::string python = QM_SYSTEM_PYTHON;
    char* argv[] = {python.data(),
                    const_cast<char*>(script.c_str()),
                    const_cast<char*>(root.c_str()),
                    const_cast<char*>(port_file.c_str()),
                    const_cast<char*>(log.c_str()),
                    const_cast<char*>(mode.c_str()),
                    nullptr};
    if (::posix_spawn(&pid_, python.c_str(), nullptr, nullptr, argv, environ) != 0) std::abort();
    for (int i = 0; i < 200 && !std::filesystem::exists(port_file); ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    port_ = read_file(port_file);
  }
  ~FakeHub() {
    ::kill(pid_, SIGTERM);
    int status = 0;
    ::waitpid(pid_, &status, 0);
  }
  FakeHub(const FakeHub&) = delete;
  FakeHub& operator=(const FakeHub&) = delete;

  std::string endpoint() const { return "http://127.0.0.1:" + port_; }
  std::filesystem::path root() const { return dir_.path() / "root"; }
  std::filesystem::path log_path() const { return dir_.path() / "requests.log"; }
  std::string requests() const { return read_file(log_path()); }

  // Puts `source` into the repository `repo` as `file`.
  void publish(const std::string& repo, const std::string& file,
               const std::filesystem::path& source) const {
    const auto target = root() / repo / file;
    std::filesystem::create_directories(target.parent_path());
    std::filesystem::copy_file(source, target);
  }

 private:
  TempDir dir_;
  pid_t pid_ = 0;
  std::string port_;
};

}  // namespace qm::ai::testing
