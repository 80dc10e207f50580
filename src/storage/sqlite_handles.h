#pragma once

// Owning handles of SQLite's C objects: a connection is closed and a statement finalized
// exactly once, when its handle goes away.

#include <sqlite3.h>

#include <memory>

namespace qm::storage {

struct CloseConnection {
  void operator()(sqlite3* db) const noexcept { sqlite3_close(db); }
};
using Connection = std::unique_ptr<sqlite3, CloseConnection>;

struct FinalizeStatement {
  void operator()(sqlite3_stmt* statement) const noexcept { sqlite3_finalize(statement); }
};
using Statement = std::unique_ptr<sqlite3_stmt, FinalizeStatement>;

}  // namespace qm::storage
