#include "storage/app_dirs.h"

#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include "storage/audit_store.h"
#include "test_support.h"

namespace qm::storage {
namespace {

using std::filesystem::path;
using testing::ScopedEnv;
using testing::TempFolder;

std::optional<std::string> no_entry() { return std::nullopt; }
std::optional<std::string> bob() { return "/home/bob"; }

TEST(MakeIdentifier, JoinsNonEmptyPartsAndHyphenatesBlanks) {
  struct Case {
    std::string_view qualifier, organisation, application, identifier;
  };
  const Case cases[] = {
      {"com", "cobaltine", "quillmark", "com.cobaltine.quillmark"},
      {"com", "my org", "my  app", "com.my-org.my--app"},
      {"", "cobaltine", "quillmark", "cobaltine.quillmark"},
      {"com", "", "quillmark", "com.quillmark"},
      {"", "", "", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(make_identifier(c.qualifier, c.organisation, c.application), c.identifier);
  }
}

TEST(AppDirsUnder, GivesTheLibraryFoldersOfHome) {
  const AppDirs dirs = app_dirs_under("/Users/ann");
  const path support = "/Users/ann/Library/Application Support/com.cobaltine.quillmark";
  EXPECT_EQ(dirs.project_path, "com.cobaltine.quillmark");
  EXPECT_EQ(dirs.cache_dir, "/Users/ann/Library/Caches/com.cobaltine.quillmark");
  EXPECT_EQ(dirs.config_dir, support);
  EXPECT_EQ(dirs.config_local_dir, support);
  EXPECT_EQ(dirs.data_dir, support);
  EXPECT_EQ(dirs.data_local_dir, support);
  EXPECT_EQ(dirs.preference_dir, "/Users/ann/Library/Preferences/com.cobaltine.quillmark");
  EXPECT_FALSE(dirs.runtime_dir);
  EXPECT_FALSE(dirs.state_dir);
}

TEST(ResolveAppDirsFrom, TakesHomeThenPasswordDatabase) {
  struct Case {
    const char* home_env;
    HomeLookup lookup;
    std::optional<path> data_dir;
  };
  const path id = "Library/Application Support/com.cobaltine.quillmark";
  const Case cases[] = {
      {"/Users/ann", bob, "/Users/ann" / id},
      {"/Users/ann/", bob, "/Users/ann" / id},  // no doubled "/"
      {"home", bob, "home" / id},               // relative stays relative
      {"", bob, "/home/bob" / id},
      {nullptr, bob, "/home/bob" / id},
      {"", no_entry, std::nullopt},
      {nullptr, no_entry, std::nullopt},
  };
  for (const Case& c : cases) {
    const std::optional<AppDirs> dirs = resolve_app_dirs_from(c.home_env, c.lookup);
    SCOPED_TRACE(c.home_env == nullptr ? "(unset)" : c.home_env);
    ASSERT_EQ(dirs.has_value(), c.data_dir.has_value());
    if (dirs) {
      EXPECT_EQ(dirs->data_dir.string(), c.data_dir->string());
    }
  }
}

TEST(ResolveAppDirs, UsesHomeWhenSet) {
  const ScopedEnv home("HOME", "/Users/ann");
  EXPECT_EQ(resolve_app_dirs(), app_dirs_under("/Users/ann"));
}

TEST(ResolveAppDirs, EmptyHomeFallsBackToThePasswordDatabase) {
  const passwd* entry = getpwuid(getuid());
  ASSERT_NE(entry, nullptr);
  const ScopedEnv home("HOME", "");
  EXPECT_EQ(password_database_home(), std::string(entry->pw_dir));
  EXPECT_EQ(resolve_app_dirs(), app_dirs_under(entry->pw_dir));
}

TEST(AuditDbPath, LiesInDataDirOrTheWorkingDirectory) {
  EXPECT_EQ(audit_db_path(std::nullopt), "quillmark_audit.db");
  EXPECT_EQ(audit_db_path(app_dirs_under("/Users/ann")),
            "/Users/ann/Library/Application Support/com.cobaltine.quillmark/quillmark_audit.db");
}

TEST(CreateFolderWithParents, CreatesMissingParentsWithModeUnderUmask) {
  const TempFolder temp;
  const path folder = temp.path() / "a" / "b c" / "d";
  const mode_t previous = umask(022);
  EXPECT_TRUE(create_folder_with_parents(folder));
  umask(previous);
  struct stat info {};
  ASSERT_EQ(stat(folder.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0755U);
  EXPECT_TRUE(create_folder_with_parents(folder));  // already there
}

TEST(CreateFolderWithParents, FileInTheWayFails) {
  const TempFolder temp;
  testing::write_file(temp.path() / "file", "x");
  EXPECT_FALSE(create_folder_with_parents(temp.path() / "file" / "sub"));
  EXPECT_FALSE(create_folder_with_parents(temp.path() / "file"));
}

}  // namespace
}  // namespace qm::storage
