#include "storage/audit_store.h"

#include <fmt/format.h>
#include <openssl/crypto.h>

#include <array>
#include <climits>
#include <utility>

#include "base/console.h"
#include "base/lock_by.h"
#include "base/utf8.h"
#include "storage/audit_sql.h"
#include "storage/owner_only.h"

namespace qm::storage {
namespace {

using Failure = Unexpected<AuditError>;

Failure database_failure(sqlite3* db, int code) { return {AuditError{code, sqlite3_errmsg(db)}}; }

Result<Statement, AuditError> prepare(sqlite3* db, std::string_view sql, const char** tail) {
  sqlite3_stmt* raw = nullptr;
  const int code = sqlite3_prepare_v2(db, sql.data(), static_cast<int>(sql.size()), &raw, tail);
  Statement statement(raw);
  if (code != SQLITE_OK) return database_failure(db, code);
  return statement;
}

// Prepares and steps each statement of `sql` in turn, ignoring any row it yields.
Status<AuditError> run_batch(sqlite3* db, std::string_view sql) {
  while (!sql.empty()) {
    const char* tail = nullptr;
    auto statement = prepare(db, sql, &tail);
    if (!statement) return Failure{std::move(statement).error()};
    sql.remove_prefix(static_cast<std::size_t>(tail - sql.data()));
    if (!*statement) continue;  // only white space or a comment was left
    int code = SQLITE_ROW;
    while (code == SQLITE_ROW) code = sqlite3_step(statement->get());
    if (code != SQLITE_DONE) return database_failure(db, code);
  }
  return Ok{};
}

// The key statement holds the passphrase: its text is wiped as soon as it has run.
Status<AuditError> run_key_statement(sqlite3* db, const AuditPassphrase& passphrase) {
  std::string statement = key_statement(passphrase.text());
  auto status = run_batch(db, statement);
  OPENSSL_cleanse(statement.data(), statement.size());
  return status;
}

constexpr std::array<std::string_view, 4> kEventColumns = {"timestamp", "rule_name", "action",
                                                           "content_preview"};

std::string_view type_name(int type) {
  switch (type) {
    case SQLITE_INTEGER:
      return "an integer";
    case SQLITE_FLOAT:
      return "a real";
    case SQLITE_BLOB:
      return "a blob";
    default:
      return "a null";
  }
}

Result<std::string, AuditError> read_text(sqlite3_stmt* statement, int column) {
  const auto name = kEventColumns[static_cast<std::size_t>(column)];
  const int type = sqlite3_column_type(statement, column);
  if (type != SQLITE_TEXT) {
    return Failure{{0, fmt::format("column {} holds {}, not a text", name, type_name(type))}};
  }
  const auto* bytes = sqlite3_column_text(statement, column);
  const auto size = static_cast<std::size_t>(sqlite3_column_bytes(statement, column));
  std::string text(reinterpret_cast<const char*>(bytes), size);
  if (!utf8::is_valid(text)) return Failure{{0, fmt::format("column {} is not UTF-8 text", name)}};
  return text;
}

Result<LogEvent, AuditError> read_event(sqlite3_stmt* statement) {
  std::array<std::string, kEventColumns.size()> texts;
  for (std::size_t column = 0; column < texts.size(); ++column) {
    auto text = read_text(statement, static_cast<int>(column));
    if (!text) return Failure{std::move(text).error()};
    texts[column] = std::move(*text);
  }
  return LogEvent{std::move(texts[0]), std::move(texts[1]), std::move(texts[2]),
                  std::move(texts[3])};
}

// SQLite's result code of binding `text` to `parameter`.
int bind_text(sqlite3_stmt* statement, int parameter, std::string_view text) {
  if (text.size() > static_cast<std::size_t>(INT_MAX)) return SQLITE_TOOBIG;
  // The event outlives the statement, so SQLite need not copy the text.
  return sqlite3_bind_text(statement, parameter, text.data(), static_cast<int>(text.size()),
                           SQLITE_STATIC);
}

// Prepares, binds and runs the insert statement of one row.
Status<AuditError> write_row(sqlite3* db, const LogEvent& event) {
  auto statement = prepare(db, kInsertEventSql, nullptr);
  if (!statement) return Failure{std::move(statement).error()};
  sqlite3_stmt* insert = statement->get();
  if (const int count = sqlite3_bind_parameter_count(insert); count != kInsertEventParameterCount) {
    return Failure{{0, fmt::format("the insert statement has {} parameters instead of {}", count,
                                   kInsertEventParameterCount)}};
  }
  const std::array<std::string_view, kInsertEventParameterCount> values = {
      event.timestamp, event.rule_name, event.action, event.content_preview};
  for (int parameter = 1; parameter <= kInsertEventParameterCount; ++parameter) {
    const int code = bind_text(insert, parameter, values[static_cast<std::size_t>(parameter - 1)]);
    if (code != SQLITE_OK) return Failure{{code, sqlite3_errstr(code)}};
  }
  if (const int code = sqlite3_step(insert); code != SQLITE_DONE) {
    return database_failure(db, code);
  }
  return Ok{};
}

// A mode that could not be narrowed leaves the log usable, only less private: said, and
// start-up goes on.
void warn_if_open_to_others(const Status<>& narrowed) {
  if (!narrowed) {
    console::err("⚠️ Audit log stays open to other users: {}", narrowed.error().message);
  }
}

}  // namespace

std::string describe(const AuditError& error) {
  if (error.code == 0) return error.message;
  return fmt::format("{} (SQLite result code {})", error.message, error.code);
}

std::filesystem::path audit_db_path(const std::optional<AppDirs>& dirs) {
  return dirs ? dirs->data_dir / kAuditDbFile : std::filesystem::path(kAuditDbFile);
}

Result<AuditStore, AuditError> open_audit_store_at(const std::filesystem::path& path,
                                                   const AuditPassphrase& passphrase) {
  // Before SQLite makes the file, which it would make with mode 0644 under the umask.
  warn_if_open_to_others(make_owner_only_file(path));
  sqlite3* raw = nullptr;
  const int opened = sqlite3_open_v2(path.c_str(), &raw, kAuditOpenFlags, nullptr);
  // Owns the handle even when the open failed, so that it is closed on every path.
  Connection db(raw);
  if (opened != SQLITE_OK) {
    std::string message = db ? sqlite3_errmsg(db.get()) : sqlite3_errstr(opened);
    if ((opened & 0xFF) == SQLITE_CANTOPEN) message += ": " + path.string();
    return Failure{{opened, std::move(message)}};
  }
  sqlite3_extended_result_codes(db.get(), 1);  // cannot fail on an open connection
  if (const int code = sqlite3_busy_timeout(db.get(), static_cast<int>(kAuditBusyTimeout.count()));
      code != SQLITE_OK) {
    return database_failure(db.get(), code);
  }
  if (auto keyed = run_key_statement(db.get(), passphrase); !keyed)
    return Failure{std::move(keyed).error()};
  // The first statements that read the file: a wrong passphrase or a file of another kind
  // fails here, not at the key statement.
  if (auto read = run_batch(db.get(), kReadSchemaSql); !read)
    return Failure{std::move(read).error()};
  if (auto created = run_batch(db.get(), kCreateLogsTableSql); !created) {
    return Failure{std::move(created).error()};
  }
  auto guarded = std::make_shared<GuardedConnection>();
  guarded->db = std::move(db);
  return AuditStore{std::move(guarded)};
}

Result<AuditStore, AuditError> open_audit_store_at(const std::filesystem::path& path,
                                                   const AuditPassphraseSetting& setting) {
  if (setting) {
    if (!*setting) return Failure{{0, setting->error().message}};
    return open_audit_store_at(path, **setting);
  }
  const auto key = load_or_create_audit_key(path);
  if (!key) return Failure{{0, key.error().message}};
  return open_audit_store_at(path, *key);
}

Result<AuditStore, AuditError> open_audit_store(const AuditPassphraseSetting& setting) {
  const std::optional<AppDirs> dirs = resolve_app_dirs();
  // A folder that cannot be created makes the key file or the open fail, with its cause.
  // Only the program's own folder is made private: the parents, and the working directory
  // when there is no home, are the user's to set.
  if (dirs) warn_if_open_to_others(make_owner_only_folder(dirs->data_dir));
  return open_audit_store_at(audit_db_path(dirs), setting);
}

Result<std::vector<LogEvent>, AuditError> load_recent_events(const AuditStore& store) {
  const std::lock_guard guard(store.conn->lock);
  sqlite3* db = store.conn->db.get();
  auto statement = prepare(db, kSelectRecentEventsSql, nullptr);
  if (!statement) return Failure{std::move(statement).error()};

  std::vector<LogEvent> events;
  events.reserve(kRecentEventLimit);
  int code = SQLITE_ROW;
  while ((code = sqlite3_step(statement->get())) == SQLITE_ROW) {
    auto event = read_event(statement->get());
    // All rows or none: one bad row discards the ones read so far.
    if (!event) return Failure{std::move(event).error()};
    events.push_back(std::move(*event));
  }
  if (code != SQLITE_DONE) return database_failure(db, code);
  return events;
}

void insert_event(const AuditStore& store, const LogEvent& event) noexcept {
  insert_event(store, event, LostRowCounter::Clock::now());
}

void insert_event(const AuditStore& store, const LogEvent& event,
                  LostRowCounter::Clock::time_point now) noexcept {
  GuardedConnection& conn = *store.conn;
  {
    // Each line is queued with its count under the lock that the exit takes before its
    // own line, so that a count taken here is said before it.
    const std::lock_guard guard(conn.lock);
    auto written = write_row(conn.db.get(), event);
    if (written) {
      if (const auto lost = conn.lost_rows.count_write()) {
        conn.lost_row_lines.add(
            fmt::format("⚠️ Audit log writes work again: {}", lost_since_last_report(*lost)));
      }
    } else if (const auto lost = conn.lost_rows.count_loss(now)) {
      // The row is lost; the file is left as it is, whatever the cause.
      conn.lost_row_lines.add(fmt::format("⚠️ Audit log write failed: {}; {}",
                                          describe(written.error()),
                                          lost_since_last_report(*lost)));
    }
  }
  conn.lost_row_lines.write();
}

std::unique_lock<std::mutex> report_lost_rows_at_exit(const AuditStore& store) noexcept {
  GuardedConnection& conn = *store.conn;
  std::unique_lock guard(conn.lock, std::defer_lock);
  if (lock_by(guard, DeferredLines::Clock::now() + kExitConnectionWait)) {
    if (const auto lost = conn.lost_rows.take_unreported()) {
      conn.lost_row_lines.add(
          fmt::format("⚠️ Audit log at exit: {}", lost_since_last_report(*lost)));
    }
  }
  conn.lost_row_lines.write_by(DeferredLines::Clock::now() + kExitLinesWait);
  return guard;
}

}  // namespace qm::storage
