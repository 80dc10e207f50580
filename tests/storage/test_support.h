#pragma once

// Helpers for the storage tests: a private temporary folder, a scoped environment
// setting, and a raw keyed connection for looking into (or tampering with) a database.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "storage/sqlite_handles.h"
#include "temp_folder.h"

namespace qm::storage::testing {

// 29 characters, the length of an installation's passphrase.
inline constexpr std::string_view kPassphrase = "correct-horse-battery-staple!";

using qm::testing::TempFolder;

// Sets (or, with no value, unsets) an environment variable and restores it afterwards.
class ScopedEnv {
 public:
  ScopedEnv(std::string_view name, std::optional<std::string_view> value);
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;
  ~ScopedEnv();

 private:
  std::string name_;
  std::optional<std::string> previous_;
};

// A second connection to a database file, keyed with `passphrase` unless it is empty.
class RawDb {
 public:
  RawDb(const std::filesystem::path& file, std::string_view passphrase);

  // Runs `sql`; a failure fails the current test.
  void exec(const std::string& sql);
  // The first column of the first row as text ("" when there is none).
  std::string text(const std::string& sql);
  std::int64_t row_count();

 private:
  Connection db_;
};

std::string read_file(const std::filesystem::path& file);
void write_file(const std::filesystem::path& file, std::string_view contents);

}  // namespace qm::storage::testing
