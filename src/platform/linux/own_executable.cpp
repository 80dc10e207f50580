#include "platform/own_executable.h"

#include <sys/stat.h>

#include <cerrno>
#include <filesystem>
#include <string_view>
#include <system_error>

#include "platform/linux/os_error.h"

namespace qm::platform {
namespace {

// What the kernel appends to the link of a file that has been unlinked.
constexpr std::string_view kDeletedMark = " (deleted)";

bool is_file_at(const std::string& path, const struct stat* same_as = nullptr) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return false;
  return same_as == nullptr || (info.st_dev == same_as->st_dev && info.st_ino == same_as->st_ino);
}

}  // namespace

Result<OwnExecutable> own_executable() {
  std::error_code error;
  std::string link = std::filesystem::read_symlink("/proc/self/exe", error).native();
  if (error) return fail("cannot read /proc/self/exe: " + error.message());
  // The link's target is the running file itself, even once it has been unlinked.
  struct stat running {};
  if (::stat("/proc/self/exe", &running) != 0) {
    return fail("cannot look at /proc/self/exe: " + os_error_text(errno));
  }
  // A file may really be named so: only a link that no longer leads to the running file
  // carries the kernel's mark.
  if (!link.ends_with(kDeletedMark) || is_file_at(link, &running)) {
    return OwnExecutable{std::move(link), false};
  }
  link.resize(link.size() - kDeletedMark.size());
  const bool replaced = is_file_at(link);
  return OwnExecutable{std::move(link), !replaced};
}

}  // namespace qm::platform
