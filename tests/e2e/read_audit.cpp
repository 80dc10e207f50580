// read_audit DB: opens the audit database at DB with the installation's passphrase (as the
// program takes it) through the store's own code and prints its newest rows, one a line:
// timestamp, rule name, action and preview separated by " | ". Opening creates a missing
// database. Exit status 1 with the store's message when it cannot be opened or read.

#include <cstdio>
#include <filesystem>

#include "base/console.h"
#include "storage/audit_passphrase.h"
#include "storage/audit_store.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    qm::console::err("usage: read_audit DB");
    return 64;
  }
  const std::filesystem::path path = argv[1];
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
  for (const auto& row : *rows) {
    qm::console::out("{} | {} | {} | {}", row.timestamp, row.rule_name, row.action,
                     row.content_preview);
  }
  return 0;
}
