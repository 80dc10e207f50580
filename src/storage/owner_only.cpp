#include "storage/owner_only.h"

#include <fcntl.h>
#include <fmt/format.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string_view>
#include <system_error>

#include "storage/app_dirs.h"
#include "storage/unique_fd.h"

namespace qm::storage {
namespace {

constexpr mode_t kGroupAndOthers = 077;
constexpr mode_t kPermissionBits = 07777;

Unexpected<Error> not_made_private(const std::filesystem::path& path, std::string_view why) {
  return fail(fmt::format("cannot make {} private: {}", path.string(), why));
}

Unexpected<Error> mode_failure(const std::filesystem::path& path, int error_number) {
  return not_made_private(path, std::generic_category().message(error_number));
}

// Whether someone other than this user may reach what `found` describes.
bool open_to_others(const struct stat& found) {
  return found.st_uid != ::geteuid() || (found.st_mode & kGroupAndOthers) != 0;
}

// The mode a file or folder of this user's gets, from the one it has.
using ModeChange = mode_t (*)(mode_t current);

mode_t without_group_and_others(mode_t current) { return current & ~kGroupAndOthers; }

// Exactly 0700 for a folder just made: a umask may have taken the owner's own bits too.
mode_t owner_only_folder(mode_t /*current*/) { return 0700; }

// Why what is at `path` could not be opened, when that leaves it open to others. Nothing
// at the path, or something not of `type`, is for the step that uses it to report.
Status<> explain_unopened(const std::filesystem::path& path, mode_t type, int error_number) {
  struct stat found {};
  if (::lstat(path.c_str(), &found) != 0) return Ok{};
  if (S_ISLNK(found.st_mode)) {
    // SQLite follows the link: said unless what it leads to is already this user's alone.
    struct stat target {};
    if (::stat(path.c_str(), &target) == 0 && !open_to_others(target)) return Ok{};
    return not_made_private(path, "it is a symbolic link");
  }
  if ((found.st_mode & S_IFMT) != type) return Ok{};
  return mode_failure(path, error_number);
}

// Gives what is at `path` the mode `change` makes of its own when it is of `type` and this
// user's. Checked and changed through one descriptor opened without following a link: by
// path, a link or a file swapped in between the two steps would have its target changed,
// as in the working folder, which others may write to, when there is no home. Read-only,
// as fchmod refuses an O_PATH descriptor; a FIFO's writer is not awaited nor a terminal taken.
Status<> change_own_mode(const std::filesystem::path& path, mode_t type, ModeChange change) {
  const int folder_only = type == S_IFDIR ? O_DIRECTORY : 0;
  const UniqueFd opened(::open(
      path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC | folder_only));
  if (opened.get() < 0) return explain_unopened(path, type, errno);
  struct stat found {};
  if (::fstat(opened.get(), &found) != 0) return mode_failure(path, errno);
  if ((found.st_mode & S_IFMT) != type) return Ok{};
  if (found.st_uid != ::geteuid()) return not_made_private(path, "it belongs to another user");
  const mode_t current = found.st_mode & kPermissionBits;
  const mode_t wanted = change(current);
  if (wanted == current) return Ok{};
  if (::fchmod(opened.get(), wanted) != 0) return mode_failure(path, errno);
  return Ok{};
}

}  // namespace

Status<> make_owner_only_folder(const std::filesystem::path& folder) {
  if (folder.has_parent_path()) create_folder_with_parents(folder.parent_path());
  const ModeChange change =
      ::mkdir(folder.c_str(), 0700) == 0 ? owner_only_folder : without_group_and_others;
  return change_own_mode(folder, S_IFDIR, change);
}

Status<> make_owner_only_file(const std::filesystem::path& file) {
  // O_EXCL never follows a link: one at the path fails here and is looked at below.
  const UniqueFd created(::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
  if (created.get() >= 0) {
    if (::fchmod(created.get(), 0600) != 0) return mode_failure(file, errno);
    return Ok{};
  }
  return change_own_mode(file, S_IFREG, without_group_and_others);
}

}  // namespace qm::storage
