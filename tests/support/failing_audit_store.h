#pragma once

// An audit store that loses every row, for the tests of what the program says about lost
// rows when it ends: its `logs` table is put aside and another program's takes its place.

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>
#include <utility>

#include "base/console.h"
#include "storage/audit_store.h"

namespace qm::testing {

inline constexpr std::string_view kFailingStorePassphrase = "correct-horse-battery-staple!";

// The start of the line that says a row lost, up to the count.
inline constexpr std::string_view kRowLostLine =
    "⚠️ Audit log write failed: table logs has no column named timestamp (SQLite result code "
    "1); ";

// Opens (creating) the store at `file` and makes it lose every row from now on; ends the
// process with status 70 when it cannot.
inline storage::AuditStore open_failing_audit_store(const std::filesystem::path& file) {
  auto passphrase = storage::AuditPassphrase::from_text(std::string(kFailingStorePassphrase));
  if (!passphrase) std::abort();
  auto store = storage::open_audit_store_at(file, *passphrase);
  if (!store) {
    console::err("cannot open the audit store: {}", store.error().message);
    std::exit(70);
  }
  if (sqlite3_exec(store->conn->db.get(),
                   "ALTER TABLE logs RENAME TO written;"
                   "CREATE TABLE logs (id INTEGER PRIMARY KEY, note TEXT)",
                   nullptr, nullptr, nullptr) != SQLITE_OK) {
    console::err("cannot replace the logs table");
    std::exit(70);
  }
  return std::move(*store);
}

// Loses one row `after_start` into a failing period that starts with the first row lost:
// the first is said at once, the others said together a minute or more after the last line.
inline void lose_row(const storage::AuditStore& store, std::chrono::seconds after_start) {
  const storage::LostRowCounter::Clock::time_point start{std::chrono::hours{1}};
  storage::insert_event(store, {"12:00:00", "Probe_Rule", "BLOCKED", "preview..."},
                        start + after_start);
}

}  // namespace qm::testing
