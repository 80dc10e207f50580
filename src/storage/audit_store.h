#pragma once

// The encrypted audit log: one SQLCipher connection behind a mutex, shared by the start-up
// read and the monitor's inserts. Rows only accumulate; nothing updates or deletes them,
// and a file that cannot be read or written is left as it is.

#include <chrono>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/deferred_lines.h"
#include "base/result.h"
#include "storage/app_dirs.h"
#include "storage/audit_passphrase.h"
#include "storage/log_event.h"
#include "storage/lost_row_counter.h"
#include "storage/sqlite_handles.h"

namespace qm::storage {

inline constexpr std::string_view kAuditDbFile = "quillmark_audit.db";
inline constexpr std::size_t kRecentEventLimit = 100;
inline constexpr std::chrono::milliseconds kAuditBusyTimeout{5000};
// The most that the end of the process waits for an insert that is running (SQLite's own
// wait for a locked file and a margin for the write), and then for the lines about lost
// rows to be written: a stuck disk or a blocked standard error cannot hold it up longer.
inline constexpr std::chrono::milliseconds kExitConnectionWait =
    kAuditBusyTimeout + std::chrono::milliseconds{500};
inline constexpr std::chrono::milliseconds kExitLinesWait{1000};
// Read and write, create when missing, URI names, no library mutex (the store's serves).
inline constexpr int kAuditOpenFlags =
    SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_URI | SQLITE_OPEN_NOMUTEX;
static_assert(kAuditOpenFlags == 0x8046);

// Why the store could not be opened or read, ready to print after "Failed to open Audit DB: ".
struct AuditError {
  int code = 0;         // SQLite's extended result code; 0 when the cause is not the database's
  std::string message;  // SQLite's message (": " and the path when the file cannot be opened)
};

// The error as one line: the message, then "(SQLite result code N)" when the database
// gave it, e.g. "database disk image is malformed (SQLite result code 11)".
std::string describe(const AuditError& error);

// The one connection and the lock that every use of it holds.
struct GuardedConnection {
  std::mutex lock;
  Connection db;
  LostRowCounter lost_rows;  // guarded by `lock`
  // Added under `lock`, in the order of the counts, and written once it is released: a
  // blocked standard error holds up the thread that writes, never the connection.
  DeferredLines lost_row_lines;
};

struct AuditStore {
  std::shared_ptr<GuardedConnection> conn;
};

// Where the database lies: in `data_dir` when the directories resolve, else the bare file
// name in the working directory.
std::filesystem::path audit_db_path(const std::optional<AppDirs>& dirs);

// Opens (creating when missing) the database at `path`, keys it and makes sure the `logs`
// table exists. A wrong passphrase or a file of another kind fails at the table step.
Result<AuditStore, AuditError> open_audit_store_at(const std::filesystem::path& path,
                                                   const AuditPassphrase& passphrase);

// The same, keyed with the installation's passphrase: the setting taken at start when
// there was one, else the key file beside the database (audit_passphrase.h).
Result<AuditStore, AuditError> open_audit_store_at(const std::filesystem::path& path,
                                                   const AuditPassphraseSetting& setting);

// The store of this user: resolves the directories, creates the data folder and opens the
// database there with the installation's passphrase.
Result<AuditStore, AuditError> open_audit_store(const AuditPassphraseSetting& setting);

// The 100 newest rows, newest first; all of them or an error.
Result<std::vector<LogEvent>, AuditError> load_recent_events(const AuditStore& store);

// Appends one row in its own transaction. A failure loses the row, and nothing is
// retried; it is reported on standard error as "⚠️ Audit log write failed: " with the
// cause and the rows lost since the last such line, at most once a minute (the losses in
// between are only counted). The first row written after losses that were only counted
// reports them: "⚠️ Audit log writes work again: " and the rows lost since the last line;
// and the next failure after a written row is reported at once. The incident still
// reaches the dashboard. The line is written after the connection is released, in the
// order of the counts, and this thread waits as long as standard error does.
void insert_event(const AuditStore& store, const LogEvent& event) noexcept;

// The same at `now` of the steady clock, which paces the failure lines.
void insert_event(const AuditStore& store, const LogEvent& event,
                  LostRowCounter::Clock::time_point now) noexcept;

// For the end of the process: reports the rows lost and not yet said, when there are any,
// as "⚠️ Audit log at exit: " and the rows lost since the last report, after every line
// about lost rows that inserts have formatted. Never hangs: waits kExitConnectionWait at
// most for an insert that is running (and counts nothing when it is still running then),
// and kExitLinesWait at most for the lines to be written; a line that standard error has
// not taken by then goes unsaid. Returns the connection's lock, held when it was taken:
// while the caller holds it, no further row can be written or lost, so none goes unsaid
// when the process ends.
[[nodiscard]] std::unique_lock<std::mutex> report_lost_rows_at_exit(
    const AuditStore& store) noexcept;

}  // namespace qm::storage
