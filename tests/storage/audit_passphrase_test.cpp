/*
 * Tests the audit passphrase from three sides: the 29-character rule of
 * AuditPassphrase::from_text, take_audit_passphrase_setting reading and then wiping its
 * environment variable, and load_or_create_audit_key making, reusing or refusing the key file
 * beside the database. Key-file tests run in a fresh TempFolder. They check the key, its mode
 * 0600, and that only one entry is left in the folder. Races start eight threads on one folder;
 * one variant runs in a death-test child whose seccomp filter refuses renameat2. The wipe test
 * spawns a separate probe program with a hand-built environment and parses what it prints.
 */
#include "storage/audit_passphrase.h"

#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <sstream>
#include <thread>
#include <vector>

#include "test_support.h"

namespace qm::storage {
namespace {

using std::filesystem::path;
using testing::kPassphrase;
using testing::ScopedEnv;
using testing::TempFolder;

const std::string kKeyName(kAuditKeyFile);
constexpr std::string_view kDatabaseName = "quillmark_audit.db";

// Keeps the setuid, setgid and sticky bits along with the permissions, so 0600 compares exactly; a
// failing stat is recorded as a test failure and the mode reads as 0.
mode_t mode_of(const path& file) {
  struct stat info {};
  EXPECT_EQ(stat(file.c_str(), &info), 0);
  return info.st_mode & 07777;
}

// directory_iterator skips . and .., so a folder holding only the key file gives 1.
std::ptrdiff_t entries_in(const path& folder) {
  return std::distance(std::filesystem::directory_iterator(folder), {});
}

// Every start at once in `folder`: each must end with the one key that the folder keeps.
void race_for_the_first_key(const path& folder) {
  // Sized before any thread starts, so no reallocation moves the strings the threads write through
  // references. A start whose load fails leaves its string empty, which fails the comparison with
  // the file below.
  std::vector<std::string> keys(8);
  std::vector<std::thread> starts;
  for (std::string& key : keys) {
    starts.emplace_back([&folder, &key] {
      const auto passphrase = load_or_create_audit_key(folder / kDatabaseName);
      if (passphrase) key = passphrase->text();
    });
  }
  for (std::thread& start : starts) start.join();
  for (const std::string& key : keys) EXPECT_EQ(key, testing::read_file(folder / kKeyName));
  EXPECT_EQ(entries_in(folder), 1) << "no temporary file is left behind";
}

// From now on the kernel refuses renameat2 in this process with EINVAL, as file systems
// without RENAME_NOREPLACE do. There is no way back: only for a death test's child.
void refuse_renameat2() {
  // Loads the system call number. If it is renameat2, the next instruction returns EINVAL;
  // otherwise the jump skips one instruction and the call is allowed.
  sock_filter filter[] = {
      {BPF_LD | BPF_W | BPF_ABS, 0, 0, offsetof(seccomp_data, nr)},
      {BPF_JMP | BPF_JEQ | BPF_K, 0, 1, __NR_renameat2},
      {BPF_RET | BPF_K, 0, 0, SECCOMP_RET_ERRNO | EINVAL},
      {BPF_RET | BPF_K, 0, 0, SECCOMP_RET_ALLOW},
  };
  const sock_fprog program{static_cast<unsigned short>(std::size(filter)), filter};
  // PR_SET_NO_NEW_PRIVS lets an unprivileged process install the filter. If either step fails the
  // child exits with 2, which the death test's expected code 0 reports.
  if (prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0 ||
      prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program) != 0) {
    std::perror("seccomp");
    std::exit(2);
  }
}

// The limit counts characters, not bytes. The two-byte ending gives 29 characters in 30 bytes and
// passes, while 28 letters plus a NUL, or plus byte 0xFF, are 29 bytes and are refused.
TEST(AuditPassphrase, AcceptsExactly29CharactersWithoutNul) {
  struct Case {
    std::string text;
    bool accepted;
  };
  const Case cases[] = {
      {std::string(kPassphrase), true},
      {std::string(28, 'a'), false},
      {std::string(30, 'a'), false},
      {std::string(28, 'a') + "\xC3\xA9", true},  // 29 characters, 30 bytes
      {std::string(28, 'a') + '\0', false},
      {std::string(28, 'a') + "\xFF", false},
      {"", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(AuditPassphrase::from_text(c.text).has_value(), c.accepted)
        << ::testing::PrintToString(c.text);
  }
}

// No variable gives no value. A set variable gives either a passphrase or an error that counts its
// characters; for example "short-secret" gives 12.
TEST(TakeAuditPassphraseSetting, TakesTheValueOutOfTheEnvironment) {
  struct Case {
    std::optional<std::string> value;
    bool present;
    std::string error;  // empty when the value serves
  };
  const Case cases[] = {
      {std::nullopt, false, ""},
      {std::string(kPassphrase), true, ""},
      {"short-secret", true, "QUILLMARK_AUDIT_PASSPHRASE has 12 characters instead of 29"},
      {"", true, "QUILLMARK_AUDIT_PASSPHRASE has 0 characters instead of 29"},
  };
  for (const Case& c : cases) {
    const ScopedEnv env(kAuditPassphraseEnv, c.value);
    const AuditPassphraseSetting setting = take_audit_passphrase_setting();
    // Checked before the result, so the variable is removed whether or not its value was usable.
    EXPECT_EQ(std::getenv(kAuditPassphraseEnv.data()), nullptr);
    ASSERT_EQ(setting.has_value(), c.present);
    if (!setting) continue;
    if (c.error.empty()) {
      ASSERT_TRUE(*setting) << (*setting).error().message;
      EXPECT_EQ((*setting)->text(), kPassphrase);
    } else {
      ASSERT_FALSE(*setting);
      EXPECT_EQ(setting->error().message, c.error);
    }
    // A second take finds the variable gone and returns no value.
    EXPECT_FALSE(take_audit_passphrase_setting()) << "taken once";
  }
}

// The lines that passphrase_env_probe prints when started with exactly `environment`.
std::vector<std::string> probe_lines(const std::vector<std::string>& environment) {
  // The temporary folder holds the output file until the lines are read at the end.
  const TempFolder temp;
  const path output = temp.path() / "probe.out";
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, output.c_str(),
                                   O_WRONLY | O_CREAT | O_TRUNC, 0600);
  // A hand-built envp becomes the probe's whole environment and can hold one name twice, which
  // setenv could not arrange. It must end with a null pointer.
  std::vector<char*> envp;
  for (const std::string& entry : environment) envp.push_back(const_cast<char*>(entry.c_str()));
  envp.push_back(nullptr);
  char* argv[] = {const_cast<char*>(QM_PASSPHRASE_ENV_PROBE), nullptr};
  pid_t pid = 0;
  const int spawned =
      posix_spawn(&pid, QM_PASSPHRASE_ENV_PROBE, &actions, nullptr, argv, envp.data());
  posix_spawn_file_actions_destroy(&actions);
  EXPECT_EQ(spawned, 0);
  int status = 0;
  EXPECT_EQ(waitpid(pid, &status, 0), pid);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  // Read only after the child has exited, so the output is complete.
  std::istringstream text(testing::read_file(output));
  std::vector<std::string> lines;
  for (std::string line; std::getline(text, line);) lines.push_back(line);
  return lines;
}

// An execve may pass the setting more than once; the first is the one taken, as getenv
// finds it. No copy may stay readable in the environment block the process started with.
TEST(TakeAuditPassphraseSetting, WipesEveryCopyInTheEnvironmentTheProcessStartedWith) {
  // The probe prints the taken value first, then its environment block. KEPT=yes is untouched, and
  // both entries of the setting print as the bare name and '=', with neither passphrase anywhere.
  const std::string first(kPassphrase);
  const std::string second = "another-passphrase-0123456789";
  const std::string name(kAuditPassphraseEnv);
  const std::vector<std::string> lines =
      probe_lines({name + "=" + first, "KEPT=yes", name + "=" + second});
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines[0], "taken: " + first);
  const std::vector<std::string> block(lines.begin() + 1, lines.end());
  EXPECT_THAT(block, ::testing::Contains("KEPT=yes"));
  EXPECT_EQ(std::count(block.begin(), block.end(), name + "="), 2) << "names stay, values wiped";
  for (const std::string& entry : block) {
    EXPECT_EQ(entry.find(first), std::string::npos) << entry;
    EXPECT_EQ(entry.find(second), std::string::npos) << entry;
  }
}

// The first call makes a 29-character alphanumeric key that only its owner can read, with no
// temporary file left over; the second call reads that key back instead of making another.
TEST(LoadOrCreateAuditKey, CreatesPrivateKeyFileOnceAndReusesIt) {
  const TempFolder temp;
  const auto first = load_or_create_audit_key(temp.path() / kDatabaseName);
  ASSERT_TRUE(first) << first.error().message;
  const path key_file = temp.path() / kKeyName;
  const std::string stored = testing::read_file(key_file);

  EXPECT_EQ(stored, first->text());
  EXPECT_EQ(stored.size(), kAuditPassphraseLength);
  EXPECT_TRUE(std::all_of(stored.begin(), stored.end(),
                          [](char c) { return std::isalnum(static_cast<unsigned char>(c)); }));
  EXPECT_EQ(mode_of(key_file), 0600U);
  EXPECT_EQ(entries_in(temp.path()), 1) << "no temporary file is left behind";

  const auto second = load_or_create_audit_key(temp.path() / kDatabaseName);
  ASSERT_TRUE(second) << second.error().message;
  EXPECT_EQ(second->text(), first->text());
  EXPECT_EQ(testing::read_file(key_file), stored);
}

TEST(LoadOrCreateAuditKey, StartsRacingForTheFirstKeyAllGetTheSameOne) {
  const TempFolder temp;
  race_for_the_first_key(temp.path());
}

// EXPECT_EXIT runs the block in a child process, so the filter, which cannot be removed, never
// reaches the parent. The child exits with 1 if any expectation in the race failed, and the parent
// then checks the key it left.
TEST(LoadOrCreateAuditKeyDeathTest, WithoutRenameNoReplaceALinkMakesTheKeyOnce) {
  const TempFolder temp;
  EXPECT_EXIT(
      {
        refuse_renameat2();
        race_for_the_first_key(temp.path());
        std::exit(::testing::Test::HasFailure() ? 1 : 0);
      },
      ::testing::ExitedWithCode(0), "");
  const std::string stored = testing::read_file(temp.path() / kKeyName);
  EXPECT_EQ(stored.size(), kAuditPassphraseLength);
  EXPECT_EQ(mode_of(temp.path() / kKeyName), 0600U);
  EXPECT_EQ(entries_in(temp.path()), 1);
}

// Start B finds no key; start A then makes the key and the database; B finds the database.
TEST(LoadOrCreateAuditKey, AKeyMadeByARacingStartAfterTheFirstLookIsUsed) {
  const TempFolder temp;
  const path database = temp.path() / kDatabaseName;
  std::string racing_key;
  // The callable runs inside this call, after its first look for the key file. The nested call
  // plays start A and makes the key, and the write makes the database exist. This call must then
  // take A's key instead of refusing a database that has no key.
  const auto passphrase = load_or_create_audit_key(database, [&] {
    const auto made = load_or_create_audit_key(database);
    ASSERT_TRUE(made) << made.error().message;
    racing_key = made->text();
    testing::write_file(database, "rows of the racing start");
  });
  ASSERT_TRUE(passphrase) << passphrase.error().message;
  EXPECT_EQ(passphrase->text(), racing_key);
  EXPECT_EQ(testing::read_file(temp.path() / kKeyName), racing_key);
}

// Two empty folders get different keys, so a key is made fresh for each folder.
TEST(LoadOrCreateAuditKey, EachInstallationGetsItsOwnKey) {
  const TempFolder one;
  const TempFolder two;
  const auto first = load_or_create_audit_key(one.path() / kDatabaseName);
  const auto second = load_or_create_audit_key(two.path() / kDatabaseName);
  ASSERT_TRUE(first && second);
  EXPECT_NE(first->text(), second->text());
}

// The refusal names both paths. No key file is made and the database is not touched, so the folder
// still holds one entry.
TEST(LoadOrCreateAuditKey, BesideAnExistingDatabaseNoKeyIsMade) {
  const TempFolder temp;
  const path database = temp.path() / kDatabaseName;
  testing::write_file(database, "rows of an earlier key");
  const auto passphrase = load_or_create_audit_key(database);
  ASSERT_FALSE(passphrase);
  EXPECT_EQ(passphrase.error().message,
            "no key for the existing database " + database.string() + ": restore " +
                (temp.path() / kKeyName).string() +
                " or set QUILLMARK_AUDIT_PASSPHRASE to the passphrase it was made with");
  EXPECT_EQ(testing::read_file(database), "rows of an earlier key");
  EXPECT_EQ(entries_in(temp.path()), 1);
}

// The key file is left as written. An empty file counts 0, a trailing newline is counted rather
// than trimmed (30), and 5000 bytes are reported as 4097, so the count is capped there.
TEST(LoadOrCreateAuditKey, BadKeyFileFailsAndIsKept) {
  struct Case {
    std::string contents;
    std::string error;
  };
  const Case cases[] = {
      {"", "has 0 characters instead of 29"},
      {std::string(kPassphrase) + "\n", "has 30 characters instead of 29"},
      {std::string(5000, 'k'), "has 4097 characters instead of 29"},
  };
  for (const Case& c : cases) {
    const TempFolder temp;
    const path key_file = temp.path() / kKeyName;
    testing::write_file(key_file, c.contents);
    const auto passphrase = load_or_create_audit_key(temp.path() / kDatabaseName);
    ASSERT_FALSE(passphrase);
    EXPECT_EQ(passphrase.error().message, "Audit key file " + key_file.string() + " " + c.error);
    EXPECT_EQ(testing::read_file(key_file), c.contents);
  }
}

TEST(LoadOrCreateAuditKey, UnreadableKeyFileFails) {
  const TempFolder temp;
  const path key_file = temp.path() / kKeyName;
  std::filesystem::create_directory(key_file);  // unreadable as a file, even for root
  const auto passphrase = load_or_create_audit_key(temp.path() / kDatabaseName);
  ASSERT_FALSE(passphrase);
  EXPECT_EQ(passphrase.error().message,
            "Cannot read audit key file " + key_file.string() + ": Is a directory");
}

// With no key file and no folder, creating the key fails, and the message carries the key path and
// ENOENT's text.
TEST(LoadOrCreateAuditKey, MissingFolderFails) {
  const TempFolder temp;
  const auto passphrase = load_or_create_audit_key(temp.path() / "missing" / kDatabaseName);
  ASSERT_FALSE(passphrase);
  EXPECT_EQ(passphrase.error().message, "Cannot create audit key file " +
                                            (temp.path() / "missing" / kKeyName).string() +
                                            ": No such file or directory");
}

}  // namespace
}  // namespace qm::storage
