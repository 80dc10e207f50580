#include "storage/audit_passphrase.h"

#include <gtest/gtest.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <iterator>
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

mode_t mode_of(const path& file) {
  struct stat info {};
  EXPECT_EQ(stat(file.c_str(), &info), 0);
  return info.st_mode & 07777;
}

// Every start at once in `folder`: each must end with the one key that the folder keeps.
void race_for_the_first_key(const path& folder) {
  std::vector<std::string> keys(8);
  std::vector<std::thread> starts;
  for (std::string& key : keys) {
    starts.emplace_back([&folder, &key] {
      const auto passphrase = load_or_create_audit_passphrase(folder);
      if (passphrase) key = passphrase->text();
    });
  }
  for (std::thread& start : starts) start.join();
  for (const std::string& key : keys) EXPECT_EQ(key, testing::read_file(folder / kKeyName));
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder), {}), 1)
      << "no temporary file is left behind";
}

// From now on the kernel refuses renameat2 in this process with EINVAL, as file systems
// without RENAME_NOREPLACE do. There is no way back: only for a death test's child.
void refuse_renameat2() {
  sock_filter filter[] = {
      {BPF_LD | BPF_W | BPF_ABS, 0, 0, offsetof(seccomp_data, nr)},
      {BPF_JMP | BPF_JEQ | BPF_K, 0, 1, __NR_renameat2},
      {BPF_RET | BPF_K, 0, 0, SECCOMP_RET_ERRNO | EINVAL},
      {BPF_RET | BPF_K, 0, 0, SECCOMP_RET_ALLOW},
  };
  const sock_fprog program{static_cast<unsigned short>(std::size(filter)), filter};
  if (prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0 ||
      prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program) != 0) {
    std::perror("seccomp");
    std::exit(2);
  }
}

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

TEST(LoadOrCreateAuditPassphrase, EnvironmentSettingWinsAndLeavesNoFile) {
  const TempFolder temp;
  const ScopedEnv env(kAuditPassphraseEnv, kPassphrase);
  const auto passphrase = load_or_create_audit_passphrase(temp.path());
  ASSERT_TRUE(passphrase) << passphrase.error().message;
  EXPECT_EQ(passphrase->text(), kPassphrase);
  EXPECT_FALSE(std::filesystem::exists(temp.path() / kKeyName));
}

TEST(LoadOrCreateAuditPassphrase, EnvironmentSettingOfWrongLengthFailsWithoutShowingIt) {
  const TempFolder temp;
  const ScopedEnv env(kAuditPassphraseEnv, "short-secret");
  const auto passphrase = load_or_create_audit_passphrase(temp.path());
  ASSERT_FALSE(passphrase);
  EXPECT_EQ(passphrase.error().message,
            "QUILLMARK_AUDIT_PASSPHRASE has 12 characters instead of 29");
}

TEST(LoadOrCreateAuditPassphrase, CreatesPrivateKeyFileOnceAndReusesIt) {
  const TempFolder temp;
  const ScopedEnv env(kAuditPassphraseEnv, std::nullopt);
  const auto first = load_or_create_audit_passphrase(temp.path());
  ASSERT_TRUE(first) << first.error().message;
  const path key_file = temp.path() / kKeyName;
  const std::string stored = testing::read_file(key_file);

  EXPECT_EQ(stored, first->text());
  EXPECT_EQ(stored.size(), kAuditPassphraseLength);
  EXPECT_TRUE(std::all_of(stored.begin(), stored.end(),
                          [](char c) { return std::isalnum(static_cast<unsigned char>(c)); }));
  EXPECT_EQ(mode_of(key_file), 0600U);
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(temp.path()), {}), 1)
      << "no temporary file is left behind";

  const auto second = load_or_create_audit_passphrase(temp.path());
  ASSERT_TRUE(second) << second.error().message;
  EXPECT_EQ(second->text(), first->text());
  EXPECT_EQ(testing::read_file(key_file), stored);
}

TEST(LoadOrCreateAuditPassphrase, StartsRacingForTheFirstKeyAllGetTheSameOne) {
  const TempFolder temp;
  const ScopedEnv env(kAuditPassphraseEnv, std::nullopt);
  race_for_the_first_key(temp.path());
}

TEST(LoadOrCreateAuditPassphraseDeathTest, WithoutRenameNoReplaceALinkMakesTheKeyOnce) {
  const TempFolder temp;
  const ScopedEnv env(kAuditPassphraseEnv, std::nullopt);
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
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(temp.path()), {}), 1);
}

TEST(LoadOrCreateAuditPassphrase, EachInstallationGetsItsOwnKey) {
  const TempFolder one;
  const TempFolder two;
  const ScopedEnv env(kAuditPassphraseEnv, std::nullopt);
  const auto first = load_or_create_audit_passphrase(one.path());
  const auto second = load_or_create_audit_passphrase(two.path());
  ASSERT_TRUE(first && second);
  EXPECT_NE(first->text(), second->text());
}

TEST(LoadOrCreateAuditPassphrase, BadKeyFileFailsAndIsKept) {
  struct Case {
    std::string contents;
    std::string error;
  };
  const Case cases[] = {
      {"", "has 0 characters instead of 29"},
      {std::string(kPassphrase) + "\n", "has 30 characters instead of 29"},
      {std::string(5000, 'k'), "has 4097 characters instead of 29"},
  };
  const ScopedEnv env(kAuditPassphraseEnv, std::nullopt);
  for (const Case& c : cases) {
    const TempFolder temp;
    const path key_file = temp.path() / kKeyName;
    testing::write_file(key_file, c.contents);
    const auto passphrase = load_or_create_audit_passphrase(temp.path());
    ASSERT_FALSE(passphrase);
    EXPECT_EQ(passphrase.error().message, "Audit key file " + key_file.string() + " " + c.error);
    EXPECT_EQ(testing::read_file(key_file), c.contents);
  }
}

TEST(LoadOrCreateAuditPassphrase, UnreadableKeyFileFails) {
  const TempFolder temp;
  const ScopedEnv env(kAuditPassphraseEnv, std::nullopt);
  const path key_file = temp.path() / kKeyName;
  std::filesystem::create_directory(key_file);  // unreadable as a file, even for root
  const auto passphrase = load_or_create_audit_passphrase(temp.path());
  ASSERT_FALSE(passphrase);
  EXPECT_EQ(passphrase.error().message,
            "Cannot read audit key file " + key_file.string() + ": Is a directory");
}

TEST(LoadOrCreateAuditPassphrase, MissingFolderFails) {
  const TempFolder temp;
  const ScopedEnv env(kAuditPassphraseEnv, std::nullopt);
  const auto passphrase = load_or_create_audit_passphrase(temp.path() / "missing");
  ASSERT_FALSE(passphrase);
  EXPECT_EQ(passphrase.error().message, "Cannot create audit key file " +
                                            (temp.path() / "missing" / kKeyName).string() +
                                            ": No such file or directory");
}

}  // namespace
}  // namespace qm::storage
