// The audit log's folder and database are the user's alone, as its key file is.

#include "storage/owner_only.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "storage/audit_store.h"
#include "test_support.h"

namespace qm::storage {
namespace {

using std::filesystem::path;
using testing::kPassphrase;
using testing::ScopedEnv;
using testing::TempFolder;

class ScopedUmask {
 public:
  explicit ScopedUmask(mode_t mask) : previous_(::umask(mask)) {}
  ScopedUmask(const ScopedUmask&) = delete;
  ScopedUmask& operator=(const ScopedUmask&) = delete;
  ~ScopedUmask() { ::umask(previous_); }

 private:
  mode_t previous_;
};

// Gives `folder` back to its owner in full on leaving the scope: a folder without the owner's
// write and search bits keeps its entries from a user without root, and so from the removal
// of the temporary folder around it.
class OwnerAccessOnExit {
 public:
  explicit OwnerAccessOnExit(path folder) : folder_(std::move(folder)) {}
  OwnerAccessOnExit(const OwnerAccessOnExit&) = delete;
  OwnerAccessOnExit& operator=(const OwnerAccessOnExit&) = delete;
  ~OwnerAccessOnExit() { ::chmod(folder_.c_str(), 0700); }

 private:
  path folder_;
};

mode_t mode_of(const path& where) {
  struct stat info {};
  if (::stat(where.c_str(), &info) != 0) return 0;
  return info.st_mode & 07777;
}

AuditPassphraseSetting setting() { return AuditPassphrase::from_text(std::string(kPassphrase)); }

LogEvent event_number(int n) {
  return {"12:00:00", "Rule_" + std::to_string(n), "BLOCKED", "preview..."};
}

TEST(OwnerOnly, ANewStoreIsTheOwnersAloneWhateverTheUmaskAndItsParentsAreLeftAsMade) {
  for (const mode_t mask : std::vector<mode_t>{0000, 0002, 0022, 0077}) {
    SCOPED_TRACE(mask);
    const TempFolder home;
    const ScopedEnv home_env("HOME", home.path().c_str());
    const path data_dir = home.path() / "Library/Application Support/com.cobaltine.quillmark";
    {
      const ScopedUmask umask(mask);
      const auto store = open_audit_store(setting());
      ASSERT_TRUE(store) << store.error().message;
      insert_event(*store, event_number(1));
    }
    EXPECT_EQ(mode_of(data_dir), 0700);
    EXPECT_EQ(mode_of(data_dir / "quillmark_audit.db"), 0600);
    EXPECT_EQ(mode_of(data_dir.parent_path()), 0777 & ~mask);
    EXPECT_EQ(mode_of(home.path() / "Library"), 0777 & ~mask);
  }
}

TEST(OwnerOnly, AnExistingStoreOpenToOthersIsNarrowedKeepingItsOtherBitsAndRows) {
  struct Case {
    mode_t folder_before, folder_after;
    mode_t file_before, file_after;
  };
  const Case cases[] = {
      {0755, 0700, 0644, 0600},
      {02775, 02700, 0664, 0600},
      {01777, 01700, 0744, 0700},
      {0700, 0700, 0600, 0600},
      {0500 | 0070, 0500, 0400 | 0044, 0400},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.folder_before) + " " + std::to_string(c.file_before));
    const TempFolder home;
    const ScopedEnv home_env("HOME", home.path().c_str());
    const path data_dir = home.path() / "Library/Application Support/com.cobaltine.quillmark";
    const path database = data_dir / "quillmark_audit.db";
    const OwnerAccessOnExit removable(data_dir);
    {
      const auto store = open_audit_store(setting());
      ASSERT_TRUE(store) << store.error().message;
      insert_event(*store, event_number(1));
      insert_event(*store, event_number(2));
    }
    std::filesystem::permissions(data_dir.parent_path(), std::filesystem::perms(0755));
    ASSERT_EQ(::chmod(database.c_str(), c.file_before), 0);
    ASSERT_EQ(::chmod(data_dir.c_str(), c.folder_before), 0);
    const std::string contents = testing::read_file(database);

    const auto store = open_audit_store(setting());
    ASSERT_TRUE(store) << store.error().message;
    EXPECT_EQ(mode_of(data_dir), c.folder_after);
    EXPECT_EQ(mode_of(database), c.file_after);
    EXPECT_EQ(mode_of(data_dir.parent_path()), 0755) << "a parent was changed";
    EXPECT_EQ(testing::read_file(database), contents);
    const auto events = load_recent_events(*store);
    ASSERT_TRUE(events) << events.error().message;
    EXPECT_EQ(*events, (std::vector<LogEvent>{event_number(2), event_number(1)}));
  }
}

// Without a home the database is a bare file name: the file is the owner's alone, and the
// working directory it lies in is left as it is.
TEST(OwnerOnly, ABareFileNameLeavesTheWorkingDirectoryAsItIs) {
  const TempFolder folder;
  ASSERT_EQ(::chmod(folder.path().c_str(), 0755), 0);
  const path previous = std::filesystem::current_path();
  std::filesystem::current_path(folder.path());
  {
    const auto store = open_audit_store_at(path(kAuditDbFile), setting());
    EXPECT_TRUE(store) << store.error().message;
  }
  std::filesystem::current_path(previous);
  EXPECT_EQ(mode_of(folder.path() / kAuditDbFile), 0600);
  EXPECT_EQ(mode_of(folder.path()), 0755);
}

TEST(OwnerOnly, WhatIsNotAFolderOrAFileOfItsKindIsLeftToTheStepThatUsesIt) {
  const TempFolder folder;
  const path file = folder.path() / "file";
  testing::write_file(file, "x");
  ASSERT_EQ(::chmod(file.c_str(), 0644), 0);
  const path sub = folder.path() / "sub";
  std::filesystem::create_directory(sub);
  ASSERT_EQ(::chmod(sub.c_str(), 0755), 0);

  EXPECT_TRUE(make_owner_only_folder(file));
  EXPECT_EQ(mode_of(file), 0644);
  EXPECT_TRUE(make_owner_only_file(sub));
  EXPECT_EQ(mode_of(sub), 0755);
  EXPECT_TRUE(make_owner_only_file(folder.path() / "missing" / "file"));
  EXPECT_FALSE(std::filesystem::exists(folder.path() / "missing"));
}

}  // namespace
}  // namespace qm::storage
