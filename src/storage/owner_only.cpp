#include "storage/owner_only.h"

#include <fcntl.h>
#include <fmt/format.h>
#include <sys/stat.h>

#include <cerrno>
#include <system_error>

#include "storage/app_dirs.h"
#include "storage/unique_fd.h"

namespace qm::storage {
namespace {

constexpr mode_t kGroupAndOthers = 077;

Unexpected<Error> mode_failure(const std::filesystem::path& path) {
  const std::error_code error(errno, std::generic_category());
  return fail(fmt::format("cannot make {} private: {}", path.string(), error.message()));
}

// Takes the group's and others' bits off what is at `path` when it is of `type`.
Status<> narrow(const std::filesystem::path& path, mode_t type) {
  struct stat existing {};
  // Anything else at the path is for the step that uses it to report.
  if (::stat(path.c_str(), &existing) != 0 || (existing.st_mode & S_IFMT) != type) return Ok{};
  if ((existing.st_mode & kGroupAndOthers) == 0) return Ok{};
  if (::chmod(path.c_str(), existing.st_mode & 07777 & ~kGroupAndOthers) != 0) {
    return mode_failure(path);
  }
  return Ok{};
}

}  // namespace

Status<> make_owner_only_folder(const std::filesystem::path& folder) {
  if (folder.has_parent_path()) create_folder_with_parents(folder.parent_path());
  if (::mkdir(folder.c_str(), 0700) == 0) {
    // Exactly 0700: a umask may have taken the owner's own bits too.
    if (::chmod(folder.c_str(), 0700) != 0) return mode_failure(folder);
    return Ok{};
  }
  return narrow(folder, S_IFDIR);
}

Status<> make_owner_only_file(const std::filesystem::path& file) {
  const UniqueFd created(::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
  if (created.get() >= 0) {
    if (::fchmod(created.get(), 0600) != 0) return mode_failure(file);
    return Ok{};
  }
  return narrow(file, S_IFREG);
}

}  // namespace qm::storage
