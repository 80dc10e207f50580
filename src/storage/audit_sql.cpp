#include "storage/audit_sql.h"

namespace qm::storage {

std::string key_statement(std::string_view passphrase) {
  constexpr std::string_view kPrefix = "PRAGMA key='";
  std::string statement;
  // Reserved once for the worst case, so no copy of the secret is left in a freed buffer.
  statement.reserve(kPrefix.size() + 2 * passphrase.size() + 1);
  statement += kPrefix;
  for (const char c : passphrase) {
    statement += c;
    if (c == '\'') statement += '\'';
  }
  statement += '\'';
  return statement;
}

}  // namespace qm::storage
