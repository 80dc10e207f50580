#pragma once

// The audit log's folder and database are the user's alone, like its key file: a new one
// gets no permission for the group or others whatever the umask, and an existing one that
// has some loses them, keeping its other bits and its contents. SQLite's journal files
// take the database file's mode. Only what the effective user owns is changed, and never
// through a symbolic link: another user's file or folder, and a link whose target is not
// the user's alone, are left as they are and given as the error. Both act before SQLite
// opens the file, as closing a descriptor of it later would drop SQLite's locks on it.

#include <filesystem>

#include "base/result.h"

namespace qm::storage {

// Creates `folder` with mode 0700, its missing parents as create_folder_with_parents makes
// them; an existing folder loses its group and other bits. A folder that cannot be made
// is left to the step that uses it, which fails with its own cause. Error: a mode that
// could not be set, and why, e.g. "cannot make {folder} private: it is a symbolic link".
Status<> make_owner_only_folder(const std::filesystem::path& folder);

// Creates `file` empty with mode 0600 when nothing is at the path; an existing regular file
// loses its group and other bits. A file that cannot be made is left to the open that
// follows. Error: a mode that could not be set, and why, e.g. "cannot make {file}
// private: it belongs to another user".
Status<> make_owner_only_file(const std::filesystem::path& file);

}  // namespace qm::storage
