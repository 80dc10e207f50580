#pragma once

// The statements of the audit database, exactly as they are sent. Values only ever
// reach a statement through bound parameters; the key statement is the one place where
// a text is written into SQL, as a quoted literal.

#include <string>
#include <string_view>

namespace qm::storage {

// Reads the schema, the first read of the file after keying. SQLite reports a wrong key or a
// file of another kind as "file is not a database" here; the table statement alone would
// report it as "out of memory", because SQLite's schema re-check after the failed parse
// meets the codec's error state.
inline constexpr std::string_view kReadSchemaSql = "SELECT count(*) FROM sqlite_master";

inline constexpr std::string_view kCreateLogsTableSql =
    "CREATE TABLE IF NOT EXISTS logs (\n"
    "                id INTEGER PRIMARY KEY,\n"
    "                timestamp TEXT NOT NULL,\n"
    "                rule_name TEXT NOT NULL,\n"
    "                action TEXT NOT NULL,\n"
    "                content_preview TEXT NOT NULL\n"
    "            )";

inline constexpr std::string_view kSelectRecentEventsSql =
    "SELECT timestamp, rule_name, action, content_preview FROM logs ORDER BY id DESC LIMIT 100";

inline constexpr std::string_view kInsertEventSql =
    "INSERT INTO logs (timestamp, rule_name, action, content_preview) \n"
    "             VALUES (?1, ?2, ?3, ?4)";

inline constexpr int kInsertEventParameterCount = 4;

// "PRAGMA key='…'" with every single quote of `passphrase` doubled, so that no
// passphrase can end the literal. The result holds the secret: wipe it after use.
std::string key_statement(std::string_view passphrase);

}  // namespace qm::storage
