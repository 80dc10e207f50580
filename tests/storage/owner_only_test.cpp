// The audit log's folder and database are the user's alone, as its key file is.

#include "storage/owner_only.h"

#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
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

// Sets the process-wide umask for the scope. The constructor keeps the mask that ::umask hands
// back and puts it back on leaving, so later tests create files under the runner's own mask again.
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

// Makes `folder` the working directory for the scope and goes back on leaving. `previous_` is read
// in the initializer, before the body changes the directory, so a relative name such as the bare
// database file resolves inside the test's folder only while the object lives.
class ScopedWorkingFolder {
 public:
  explicit ScopedWorkingFolder(const path& folder) : previous_(std::filesystem::current_path()) {
    std::filesystem::current_path(folder);
  }
  ScopedWorkingFolder(const ScopedWorkingFolder&) = delete;
  ScopedWorkingFolder& operator=(const ScopedWorkingFolder&) = delete;
  ~ScopedWorkingFolder() { std::filesystem::current_path(previous_); }

 private:
  path previous_;
};

// Permission bits together with setuid, setgid and sticky (st_mode & 07777), without the file-type
// bits. stat follows links, so for a link this is its target's mode. A failed stat gives 0, so a
// missing path fails every check that expects a mode other than 0.
mode_t mode_of(const path& where) {
  struct stat info {};
  if (::stat(where.c_str(), &info) != 0) return 0;
  return info.st_mode & 07777;
}

// Owner per stat, which follows links. A failed stat gives 0, the root uid.
uid_t owner_of(const path& where) {
  struct stat info {};
  if (::stat(where.c_str(), &info) != 0) return 0;
  return info.st_uid;
}

// What the program says on standard error of a mode it did not narrow.
std::string warning(const path& where, std::string_view why) {
  return "⚠️ Audit log stays open to other users: cannot make " + where.string() +
         " private: " + std::string(why) + "\n";
}

// The setting each open in these tests is given, built from the shared test passphrase.
AuditPassphraseSetting setting() { return AuditPassphrase::from_text(std::string(kPassphrase)); }

// Events differ only in their rule name, so comparing loaded rows shows which came back and in
// what order.
LogEvent event_number(int n) {
  return {"12:00:00", "Rule_" + std::to_string(n), "BLOCKED", "preview..."};
}

// For each umask a fresh HOME makes the open create the whole folder chain. The data folder and
// database must end at 0700 and 0600 whatever the mask. The folders above must keep what the umask
// gave them: with 0022, 0777 & ~0022 = 0755.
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

// Each case sets modes on a store made earlier, then reopens it. Group and other bits are cleared;
// owner, setgid and sticky bits stay. So 02775 becomes 02700, 01777 becomes 01700, and 0744
// becomes 0700. Narrowing adds nothing the owner lacked: a 0570 folder becomes 0500 and a 0444
// file becomes 0400.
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
    // Declared after `home`, so it is destroyed first and gives the folder back 0700 before the
    // temporary folder is removed. The 0570 case leaves the owner without write permission on the
    // folder.
    const OwnerAccessOnExit removable(data_dir);
    {
      const auto store = open_audit_store(setting());
      ASSERT_TRUE(store) << store.error().message;
      insert_event(*store, event_number(1));
      insert_event(*store, event_number(2));
    }
    // A known 0755 on the parent lets the check after the reopen show that only the data folder
    // and the file were touched.
    std::filesystem::permissions(data_dir.parent_path(), std::filesystem::perms(0755));
    ASSERT_EQ(::chmod(database.c_str(), c.file_before), 0);
    ASSERT_EQ(::chmod(data_dir.c_str(), c.folder_before), 0);
    // Read before the reopen, so the later comparison shows that narrowing leaves the file's bytes
    // as they were.
    const std::string contents = testing::read_file(database);

    const auto store = open_audit_store(setting());
    ASSERT_TRUE(store) << store.error().message;
    EXPECT_EQ(mode_of(data_dir), c.folder_after);
    EXPECT_EQ(mode_of(database), c.file_after);
    EXPECT_EQ(mode_of(data_dir.parent_path()), 0755) << "a parent was changed";
    EXPECT_EQ(testing::read_file(database), contents);
    const auto events = load_recent_events(*store);
    ASSERT_TRUE(events) << events.error().message;
    // Recent events come back newest first: event 2, then event 1.
    EXPECT_EQ(*events, (std::vector<LogEvent>{event_number(2), event_number(1)}));
  }
}

// Without a home the database is a bare file name: the file is the owner's alone, and the
// working directory it lies in is left as it is.
TEST(OwnerOnly, ABareFileNameLeavesTheWorkingDirectoryAsItIs) {
  const TempFolder folder;
  // 0755 on the working directory makes any narrowing of it show in the last check.
  ASSERT_EQ(::chmod(folder.path().c_str(), 0755), 0);
  const path previous = std::filesystem::current_path();
  std::filesystem::current_path(folder.path());
  {
    const auto store = open_audit_store_at(path(kAuditDbFile), setting());
    EXPECT_TRUE(store) << store.error().message;
  }
  // Restored before the checks, which use absolute paths built from `folder`.
  std::filesystem::current_path(previous);
  EXPECT_EQ(mode_of(folder.path() / kAuditDbFile), 0600);
  EXPECT_EQ(mode_of(folder.path()), 0755);
}

// The database lies in the working folder when there is no home, and others may write
// there: a link planted at its name must not lend the program's narrowing to its target.
TEST(OwnerOnly, ALinkAtTheDatabasePathIsNotFollowedAndIsSaidWhenItLeadsToWhatOthersMayOpen) {
  struct Case {
    std::optional<mode_t> target_mode;  // none: the link leads nowhere
    bool said;
  };
  // Targets that others may read (0644, 0604) or that do not exist are warned about; an owner-only
  // target is not. In every case where the target exists, its mode must stay as set, which shows
  // that the narrowing does not go through the link.
  const Case cases[] = {{0644, true}, {0604, true}, {std::nullopt, true}, {0600, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.target_mode ? std::to_string(*c.target_mode) : "nothing");
    const TempFolder working;
    const TempFolder elsewhere;
    const path target = elsewhere.path() / "target.db";
    if (c.target_mode) {
      testing::write_file(target, "");
      ASSERT_EQ(::chmod(target.c_str(), *c.target_mode), 0);
    }
    // The link takes the database's bare name inside the working folder, where the open will look.
    std::filesystem::create_symlink(target, working.path() / kAuditDbFile);

    ::testing::internal::CaptureStderr();
    {
      const ScopedWorkingFolder in_working(working.path());
      // The open's result is not checked; only what it writes to standard error and the target's
      // mode count.
      const auto store = open_audit_store_at(path(kAuditDbFile), setting());
    }
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
              c.said ? warning(kAuditDbFile, "it is a symbolic link") : "");
    if (c.target_mode) {
      EXPECT_EQ(mode_of(target), *c.target_mode);
    }
  }
}

TEST(OwnerOnly, ALinkAtTheFolderPathIsNotFollowedAndIsSaidWhenItLeadsToWhatOthersMayOpen) {
  struct Case {
    mode_t target_mode;
    bool said;
  };
  // The data folder's place is taken by a directory link. A target that group or others may enter
  // (0755, 0770) is warned about; a 0700 target is not. Either way the target's mode stays
  // unchanged.
  const Case cases[] = {{0755, true}, {0770, true}, {0700, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.target_mode);
    const TempFolder home;
    const TempFolder elsewhere;
    const ScopedEnv home_env("HOME", home.path().c_str());
    const path data_dir = home.path() / "Library/Application Support/com.cobaltine.quillmark";
    // Only the parents are made, so the link itself stands where the data folder would be created.
    std::filesystem::create_directories(data_dir.parent_path());
    ASSERT_EQ(::chmod(elsewhere.path().c_str(), c.target_mode), 0);
    std::filesystem::create_directory_symlink(elsewhere.path(), data_dir);

    ::testing::internal::CaptureStderr();
    { const auto store = open_audit_store(setting()); }
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
              c.said ? warning(data_dir, "it is a symbolic link") : "");
    EXPECT_EQ(mode_of(elsewhere.path()), c.target_mode);
  }
}

TEST(OwnerOnly, AnotherUsersFolderOrDatabaseIsLeftAsItIsAndSaid) {
  if (::geteuid() != 0) GTEST_SKIP() << "only root can give a file to another user";
  const struct passwd* nobody = ::getpwnam("nobody");
  ASSERT_NE(nobody, nullptr);
  struct Case {
    bool folder;
    mode_t mode;
  };
  // One case hands the data folder to `nobody`, the other the database. After the second open the
  // mode and owner must both be unchanged, and standard error must carry the warning.
  for (const Case& c : {Case{true, 0755}, Case{false, 0644}}) {
    SCOPED_TRACE(c.folder ? "folder" : "database");
    const TempFolder home;
    const ScopedEnv home_env("HOME", home.path().c_str());
    const path data_dir = home.path() / "Library/Application Support/com.cobaltine.quillmark";
    const path given = c.folder ? data_dir : data_dir / "quillmark_audit.db";
    { const auto store = open_audit_store(setting()); }
    ASSERT_EQ(::chown(given.c_str(), nobody->pw_uid, nobody->pw_gid), 0);
    ASSERT_EQ(::chmod(given.c_str(), c.mode), 0);

    ::testing::internal::CaptureStderr();
    { const auto store = open_audit_store(setting()); }
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
              warning(given, "it belongs to another user"));
    EXPECT_EQ(mode_of(given), c.mode);
    EXPECT_EQ(owner_of(given), nobody->pw_uid);
  }
}

TEST(OwnerOnly, WhatIsNotAFolderOrAFileOfItsKindIsLeftToTheStepThatUsesIt) {
  const TempFolder folder;
  const path file = folder.path() / "file";
  testing::write_file(file, "x");
  ASSERT_EQ(::chmod(file.c_str(), 0644), 0);
  const path sub = folder.path() / "sub";
  std::filesystem::create_directory(sub);
  ASSERT_EQ(::chmod(sub.c_str(), 0755), 0);

  // Each call meets the wrong kind of object and still reports success, leaving the object's mode
  // as it was.
  EXPECT_TRUE(make_owner_only_folder(file));
  EXPECT_EQ(mode_of(file), 0644);
  EXPECT_TRUE(make_owner_only_file(sub));
  EXPECT_EQ(mode_of(sub), 0755);
  // Opening a FIFO for reading would wait for a writer that never comes.
  const path fifo = folder.path() / "fifo";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  ASSERT_EQ(::chmod(fifo.c_str(), 0644), 0);
  // Both calls must leave the FIFO alone, without waiting and without changing 0644.
  EXPECT_TRUE(make_owner_only_file(fifo));
  EXPECT_TRUE(make_owner_only_folder(fifo));
  EXPECT_EQ(mode_of(fifo), 0644);
  // A path under a missing folder reports success and creates nothing on the way.
  EXPECT_TRUE(make_owner_only_file(folder.path() / "missing" / "file"));
  EXPECT_FALSE(std::filesystem::exists(folder.path() / "missing"));
}

}  // namespace
}  // namespace qm::storage
