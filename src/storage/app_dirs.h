#pragma once

// The program's per-user directories, macOS-style folders under the home directory:
// "Library/Caches", "Library/Application Support" and "Library/Preferences", each with
// the identifier com.cobaltine.quillmark. Resolving only computes paths; each caller
// creates the one folder it uses.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace qm::storage {

struct AppDirs {
  std::filesystem::path project_path;  // the identifier alone, relative
  std::filesystem::path cache_dir;
  std::filesystem::path config_dir;
  std::filesystem::path config_local_dir;
  std::filesystem::path data_dir;
  std::filesystem::path data_local_dir;
  std::filesystem::path preference_dir;
  std::optional<std::filesystem::path> runtime_dir;  // always absent here
  std::optional<std::filesystem::path> state_dir;    // always absent here

  friend bool operator==(const AppDirs&, const AppDirs&) = default;
};

// Joins the non-empty parts with "." after turning every blank of the organisation and
// application words into "-".
std::string make_identifier(std::string_view qualifier, std::string_view organisation,
                            std::string_view application);

// The directories under `home` (a relative home gives relative paths).
AppDirs app_dirs_under(const std::filesystem::path& home);

// The home directory of the process's real user in the password database, if it has one
// that is not empty. One getpwuid_r call with the buffer size sysconf suggests.
std::optional<std::string> password_database_home();

using HomeLookup = std::optional<std::string> (*)();

// `home_env` (the value of HOME, or null when unset) when it is not empty, else what
// `lookup` finds; absent when neither gives a home directory.
std::optional<AppDirs> resolve_app_dirs_from(const char* home_env, HomeLookup lookup);

// The directories of this user, from HOME or the password database.
std::optional<AppDirs> resolve_app_dirs();

// Creates `folder` with every missing parent (mode 0777 before the umask). An existing
// folder counts as success. Returns whether the folder exists afterwards; callers may
// ignore a failure, since the step that uses the folder then fails on its own.
bool create_folder_with_parents(const std::filesystem::path& folder) noexcept;

}  // namespace qm::storage
