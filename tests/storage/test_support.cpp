/*
 * Implements the test helpers. ScopedEnv records the old value before it changes anything, so its
 * destructor can restore it exactly. RawDb reports each SQLite failure through ADD_FAILURE, which
 * marks the test failed but lets it run on. The file helpers move whole files as raw bytes.
 */
#include "test_support.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

#include "storage/audit_sql.h"

namespace qm::storage::testing {

// When the variable was unset, `previous_` stays empty and the destructor unsets it again.
// `*value` is copied into a std::string because a string_view need not end in a NUL.
ScopedEnv::ScopedEnv(std::string_view name, std::optional<std::string_view> value) : name_(name) {
  if (const char* old = std::getenv(name_.c_str())) previous_ = old;
  if (value) {
    setenv(name_.c_str(), std::string(*value).c_str(), 1);
  } else {
    unsetenv(name_.c_str());
  }
}

ScopedEnv::~ScopedEnv() {
  if (previous_) {
    setenv(name_.c_str(), previous_->c_str(), 1);
  } else {
    unsetenv(name_.c_str());
  }
}

// The handle is owned even when the open fails: SQLite usually returns one holding the error
// message, and sqlite3_errmsg reads it before it is closed. Keying comes before any other
// statement.
RawDb::RawDb(const std::filesystem::path& file, std::string_view passphrase) {
  sqlite3* raw = nullptr;
  const int opened =
      sqlite3_open_v2(file.c_str(), &raw, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
  db_.reset(raw);
  if (opened != SQLITE_OK) ADD_FAILURE() << "cannot open " << file << ": " << sqlite3_errmsg(raw);
  if (!passphrase.empty()) exec(key_statement(passphrase));
}

void RawDb::exec(const std::string& sql) {
  char* error = nullptr;
  if (sqlite3_exec(db_.get(), sql.c_str(), nullptr, nullptr, &error) != SQLITE_OK) {
    ADD_FAILURE() << sql << ": " << (error != nullptr ? error : "?");
  }
  sqlite3_free(error);
}

std::string RawDb::text(const std::string& sql) {
  sqlite3_stmt* raw = nullptr;
  const int prepared = sqlite3_prepare_v2(db_.get(), sql.c_str(), -1, &raw, nullptr);
  // Owning the statement straight after prepare finalizes it on every return path.
  const Statement statement(raw);
  if (prepared != SQLITE_OK) {
    ADD_FAILURE() << sql << ": " << sqlite3_errmsg(db_.get());
    return {};
  }
  if (sqlite3_step(raw) != SQLITE_ROW) return {};
  const auto* value = sqlite3_column_text(raw, 0);
  if (value == nullptr) return {};
  // The length comes from sqlite3_column_bytes, so text with embedded NULs is kept whole.
  return {reinterpret_cast<const char*>(value),
          static_cast<std::size_t>(sqlite3_column_bytes(raw, 0))};
}

// std::stoll throws on the empty text that a failed query returns.
std::int64_t RawDb::row_count() { return std::stoll(text("SELECT count(*) FROM logs")); }

std::string read_file(const std::filesystem::path& file) {
  // The string is sized from file_size first; if the read comes up short, the rest stays NUL.
  std::string contents(std::filesystem::file_size(file), '\0');
  std::ifstream(file, std::ios::binary)
      .read(contents.data(), static_cast<std::streamsize>(contents.size()));
  return contents;
}

void write_file(const std::filesystem::path& file, std::string_view contents) {
  std::ofstream(file, std::ios::binary) << contents;
}

}  // namespace qm::storage::testing
