/*
 * Computes the per-user directories from a home directory, taken from HOME or else from the real
 * user's password database entry. Each directory is a fixed Library subfolder plus an identifier
 * joined from three fixed words. Nothing is created until create_folder_with_parents is called for
 * a folder.
 */
#include "storage/app_dirs.h"

#include <pwd.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <system_error>
#include <vector>

namespace qm::storage {
namespace {

constexpr std::string_view kQualifier = "com";
constexpr std::string_view kOrganisation = "cobaltine";
constexpr std::string_view kApplication = "quillmark";

constexpr long kFallbackPasswdBufferSize = 512;

std::string blanks_to_hyphens(std::string_view word) {
  std::string cleaned(word);
  std::replace(cleaned.begin(), cleaned.end(), ' ', '-');
  return cleaned;
}

}  // namespace

std::string make_identifier(std::string_view qualifier, std::string_view organisation,
                            std::string_view application) {
  std::string identifier;
  // Empty parts are skipped, so no leading or doubled dots appear: ("", "My Org", "app") gives
  // "My-Org.app"; blanks in the qualifier are kept.
  for (const std::string& part :
       {std::string(qualifier), blanks_to_hyphens(organisation), blanks_to_hyphens(application)}) {
    if (part.empty()) continue;
    if (!identifier.empty()) identifier += '.';
    identifier += part;
  }
  return identifier;
}

AppDirs app_dirs_under(const std::filesystem::path& home) {
  const std::filesystem::path identifier = make_identifier(kQualifier, kOrganisation, kApplication);
  // path's operator/ adds no separator after a home that already ends with "/".
  const std::filesystem::path support = home / "Library/Application Support" / identifier;
  return AppDirs{
      .project_path = identifier,
      .cache_dir = home / "Library/Caches" / identifier,
      .config_dir = support,
      .config_local_dir = support,
      .data_dir = support,
      .data_local_dir = support,
      .preference_dir = home / "Library/Preferences" / identifier,
      .runtime_dir = std::nullopt,
      .state_dir = std::nullopt,
  };
}

std::optional<std::string> password_database_home() {
  const long suggested = sysconf(_SC_GETPW_R_SIZE_MAX);
  // A buffer too small for the entry fails the lookup; it is not retried with a larger one.
  std::vector<char> buffer(
      static_cast<std::size_t>(suggested < 0 ? kFallbackPasswdBufferSize : suggested));
  passwd entry{};
  passwd* found = nullptr;
  if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) != 0) return std::nullopt;
  // A lookup that finds no entry returns 0 with found null, so both the status and the pointer are
  // checked; an empty home counts as none.
  if (found == nullptr || found->pw_dir == nullptr || found->pw_dir[0] == '\0') return std::nullopt;
  return std::string(found->pw_dir);
}

std::optional<AppDirs> resolve_app_dirs_from(const char* home_env, HomeLookup lookup) {
  if (home_env != nullptr && home_env[0] != '\0') return app_dirs_under(home_env);
  if (const std::optional<std::string> home = lookup()) return app_dirs_under(*home);
  return std::nullopt;
}

std::optional<AppDirs> resolve_app_dirs() {
  return resolve_app_dirs_from(std::getenv("HOME"), password_database_home);
}

bool create_folder_with_parents(const std::filesystem::path& folder) noexcept {
  std::error_code error;
  std::filesystem::create_directories(folder, error);
  // The is_directory check makes the result report whether a folder exists afterwards, not only
  // whether creation reported no error.
  return !error && std::filesystem::is_directory(folder, error);
}

}  // namespace qm::storage
