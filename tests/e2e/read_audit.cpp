// read_audit [--check] DB: opens the audit database at DB with the installation's
// passphrase (as the program takes it) through the store's own code and prints its newest
// rows, one a line: timestamp, rule name, action and preview separated by " | ". With
// --check, SQLite's integrity check of the whole file must also find nothing. Opening
// creates a missing database. Exit status 1 with the store's message, or the check's
// findings, when it cannot be opened, read or checked.

#include <cstdio>
#include <filesystem>
#include <string>
#include <string_view>

#include "base/console.h"
#include "storage/audit_passphrase.h"
#include "storage/audit_store.h"

namespace {

// SQLite's integrity check: "ok", or what it found, one finding a line.
std::string integrity_check(const qm::storage::AuditStore& store) {
  std::string findings;
  const auto collect = [](void* out, int, char** values, char**) {
    auto& text = *static_cast<std::string*>(out);
    if (!text.empty()) text += '\n';
    text += values[0] != nullptr ? values[0] : "(null)";
    return 0;
  };
  char* error = nullptr;
  if (sqlite3_exec(store.conn->db.get(), "PRAGMA integrity_check", collect, &findings, &error) !=
      SQLITE_OK) {
    findings = std::string("integrity check failed: ") + (error != nullptr ? error : "?");
  }
  sqlite3_free(error);
  return findings;
}

}  // namespace

int main(int argc, char** argv) {
  const bool check = argc == 3 && std::string_view(argv[1]) == "--check";
  if (argc != 2 && !check) {
    qm::console::err("usage: read_audit [--check] DB");
    return 64;
  }
  const std::filesystem::path path = argv[argc - 1];
  auto store = qm::storage::open_audit_store_at(path, qm::storage::take_audit_passphrase_setting());
  if (!store) {
    qm::console::err("{}", store.error().message);
    return 1;
  }
  auto rows = qm::storage::load_recent_events(*store);
  if (!rows) {
    qm::console::err("{}", rows.error().message);
    return 1;
  }
  if (check) {
    if (const std::string findings = integrity_check(*store); findings != "ok") {
      qm::console::err("{}", findings);
      return 1;
    }
  }
  for (const auto& row : *rows) {
    qm::console::out("{} | {} | {} | {}", row.timestamp, row.rule_name, row.action,
                     row.content_preview);
  }
  return 0;
}
