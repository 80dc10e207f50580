/*
 * For the life of one object, XDG_CONFIG_HOME points at a fresh mkdtemp folder under the system
 * temp directory. On destruction the old value is put back, or the variable is unset, and the
 * folder is deleted. Copying is deleted, so only one object restores the variable and removes the
 * folder.
 */
#pragma once

// A private XDG_CONFIG_HOME for one test: created empty, removed with everything in it.

#include <stdlib.h>

#include <filesystem>
#include <optional>
#include <string>

namespace qm::gui::testing {

class TempConfigHome {
 public:
  TempConfigHome() {
    // The name holds a space so the code under test meets one; mkdtemp overwrites the six X
    // characters in place, which is why a writable buffer is passed.
    std::string pattern = (std::filesystem::temp_directory_path() / "qm config XXXXXX").native();
    path_ = ::mkdtemp(pattern.data());
    // saved_ stays empty when the variable was unset, so the destructor can tell unset from set.
    if (const char* old = std::getenv("XDG_CONFIG_HOME")) saved_ = old;
    ::setenv("XDG_CONFIG_HOME", path_.c_str(), 1);
  }
  TempConfigHome(const TempConfigHome&) = delete;
  TempConfigHome& operator=(const TempConfigHome&) = delete;
  ~TempConfigHome() {
    if (saved_) {
      ::setenv("XDG_CONFIG_HOME", saved_->c_str(), 1);
    } else {
      ::unsetenv("XDG_CONFIG_HOME");
    }
    std::error_code ignored;
    // Errors are ignored because a destructor must not throw.
    std::filesystem::remove_all(path_, ignored);
  }

  const std::filesystem::path& path() const { return path_; }
  // Where autostart entries are expected under this config home; this call does not create the
  // folder.
  std::filesystem::path autostart() const { return path_ / "autostart"; }

 private:
  std::filesystem::path path_;
  std::optional<std::string> saved_;
};

}  // namespace qm::gui::testing
