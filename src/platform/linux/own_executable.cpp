#include "platform/own_executable.h"

#include <cerrno>
#include <filesystem>
#include <system_error>

namespace qm::platform {

Result<std::string> own_executable_path() {
  std::error_code error;
  std::filesystem::path path = std::filesystem::read_symlink("/proc/self/exe", error);
  if (error) return fail("cannot read /proc/self/exe: " + error.message());
  return std::move(path).native();
}

}  // namespace qm::platform
