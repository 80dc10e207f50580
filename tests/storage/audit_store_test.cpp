/*
 * Exercises the encrypted audit store: opening it at a path or in the data folder under HOME,
 * inserting events, reading the newest ones, and reporting lost rows. AuditStoreTest opens a store
 * on a file in its own temporary folder. RawDb opens a second connection with the same passphrase
 * to inspect the file or swap its logs table. Inserts return nothing; failures show only as lines
 * on standard error, at most one a minute, so tests pass explicit time points and capture stderr
 * around each call. report_lost_rows_at_exit reports the rows not yet mentioned and returns a hold
 * on the connection's lock.
 */
#include "storage/audit_store.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <thread>

#include "blocked_pipe.h"
#include "storage/audit_sql.h"
#include "test_support.h"

namespace qm::storage {
namespace {

using std::filesystem::path;
using testing::kPassphrase;
using testing::RawDb;
using testing::ScopedEnv;
using testing::TempFolder;

// Aborts instead of failing because it must return a passphrase, so pass only texts that from_text
// accepts.
AuditPassphrase passphrase_of(std::string_view text) {
  auto passphrase = AuditPassphrase::from_text(std::string(text));
  if (!passphrase) std::abort();
  return std::move(passphrase).value();
}

// Only the rule name depends on n, so equal events mean the same n.
LogEvent event_number(int n) {
  return {"12:00:00", "Rule_" + std::to_string(n), "BLOCKED", "preview..."};
}

// The line an insert prints when logs is a foreign table with no timestamp column. Code 1 is
// SQLITE_ERROR, and the trailing "; " lets the lost-row count follow on the same line.
const std::string kNoColumnWriteFailure =
    "⚠️ Audit log write failed: table logs has no column named timestamp (SQLite result code "
    "1); ";
const std::string kOneRowLost = "1 row lost since the last report\n";

class AuditStoreTest : public ::testing::Test {
 protected:
  // What a failing disk may leave: rows written, then the second page (bytes 4096 to
  // 8191, the first page of the `logs` table) overwritten with garbage.
  void write_150_rows_and_damage_the_second_page() {
    {
      // Closed at the end of this block, so every row is on disk and no connection is open when
      // the page is overwritten.
      const AuditStore store = open();
      for (int n = 1; n <= 150; ++n) insert_event(store, event_number(n));
    }
    std::string garbage(4096, '\0');
    // The fixed pattern i*131+7, truncated to char, damages the page the same way on every run.
    for (std::size_t i = 0; i < garbage.size(); ++i) garbage[i] = static_cast<char>(i * 131 + 7);
    // in|out keeps the file's length and contents; out alone would truncate it.
    std::fstream file(file_, std::ios::in | std::ios::out | std::ios::binary);
    file.seekp(4096);
    file.write(garbage.data(), static_cast<std::streamsize>(garbage.size()));
  }

  AuditStore open() {
    auto store = open_audit_store_at(file_, passphrase_of(kPassphrase));
    if (!store) {
      // The failure is recorded before aborting, because this helper must return a store.
      ADD_FAILURE() << store.error().message;
      std::abort();
    }
    return std::move(store).value();
  }

  TempFolder temp_;
  // Initialized after temp_, which is declared first, so the folder exists when this path is
  // built.
  path file_ = temp_.path() / "quillmark_audit.db";
};

// A plain SQLite file begins with the 16 bytes "SQLite format 3\0". The new file must have 16
// bytes there, and they must differ from that text.
TEST_F(AuditStoreTest, NewFileIsEncryptedAndReadsEmpty) {
  const AuditStore store = open();
  const auto events = load_recent_events(store);
  ASSERT_TRUE(events) << events.error().message;
  EXPECT_TRUE(events->empty());
  const std::string header = testing::read_file(file_).substr(0, 16);
  EXPECT_EQ(header.size(), 16U);
  EXPECT_NE(header, std::string("SQLite format 3\0", 16));
}

// The store is closed first. A raw connection keyed with the same passphrase then shows which
// cipher settings the file was made with, and that logs exists and is empty.
TEST_F(AuditStoreTest, UsesSqlCipher4WithItsDefaultSettings) {
  { const AuditStore store = open(); }
  RawDb db(file_, kPassphrase);
  EXPECT_EQ(db.text("PRAGMA cipher_version").substr(0, 2), "4.");
  EXPECT_EQ(db.text("PRAGMA cipher_kdf_algorithm"), "PBKDF2_HMAC_SHA512");
  EXPECT_EQ(db.text("PRAGMA kdf_iter"), "256000");
  EXPECT_EQ(db.text("PRAGMA cipher_hmac_algorithm"), "HMAC_SHA512");
  EXPECT_EQ(db.text("PRAGMA cipher_page_size"), "4096");
  EXPECT_EQ(db.row_count(), 0);
}

// With 150 rows, the read stops at kRecentEventLimit and starts at the newest: index 0 is event
// 150 and index 99 is event 51. The table still keeps all 150.
TEST_F(AuditStoreTest, ReadGivesThe100NewestRowsNewestFirst) {
  const AuditStore store = open();
  for (int n = 1; n <= 150; ++n) insert_event(store, event_number(n));
  const auto events = load_recent_events(store);
  ASSERT_TRUE(events) << events.error().message;
  ASSERT_EQ(events->size(), kRecentEventLimit);
  for (std::size_t i = 0; i < events->size(); ++i) {
    EXPECT_EQ((*events)[i], event_number(150 - static_cast<int>(i)));
  }
  EXPECT_EQ(RawDb(file_, kPassphrase).row_count(), 150);
}

// Quotes, SQL text, newlines, tabs, multibyte text and empty strings come back byte for byte. The
// read is newest first, hence the reversed list.
TEST_F(AuditStoreTest, ValuesRoundTripUnchangedAcrossReopen) {
  const std::vector<LogEvent> written = {
      {"23:59:59", "O'Brien's \"rule\"", "WARNED", "line one\nline two..."},
      {"00:00:00", "x'); DROP TABLE logs; --", "REDACTED",
       "\xF0\x9F\x94\x91 key \xE2\x80\x94 \t..."},
      {"", "", "FORMATTED", ""},
  };
  {
    const AuditStore store = open();
    for (const LogEvent& event : written) insert_event(store, event);
  }
  const AuditStore reopened = open();
  const auto events = load_recent_events(reopened);
  ASSERT_TRUE(events) << events.error().message;
  EXPECT_EQ(*events, std::vector<LogEvent>(written.rbegin(), written.rend()));
}

TEST_F(AuditStoreTest, PassphraseWithSingleQuotesIsTheKeyAsConfigured) {
  // 28 characters, so the quote added below makes exactly 29, and the key holds several single
  // quotes and ends with one.
  const std::string quoted = "it's the 'audit' key, 29 ch.";
  ASSERT_EQ(quoted.size() + 1, kAuditPassphraseLength);
  const std::string text = quoted + "'";
  {
    auto store = open_audit_store_at(file_, passphrase_of(text));
    ASSERT_TRUE(store) << store.error().message;
    insert_event(*store, event_number(1));
  }
  RawDb db(file_, "");
  // Inside double quotes, single quotes need no doubling. Reading the row shows that the store's
  // own quoting produced the same key.
  db.exec("PRAGMA key = \"" + text + "\"");  // the same key, written another way
  EXPECT_EQ(db.text("SELECT rule_name FROM logs"), "Rule_1");
}

// A wrong key is only noticed when the table step reads the file. The open returns SQLITE_NOTADB
// and writes nothing to stderr.
TEST_F(AuditStoreTest, WrongPassphraseFailsAtTheTableStepWithoutLibraryNoise) {
  { const AuditStore store = open(); }
  ::testing::internal::CaptureStderr();
  const auto store = open_audit_store_at(file_, passphrase_of("a-different-passphrase-of-29!"));
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
  ASSERT_FALSE(store);
  EXPECT_EQ(store.error().code, SQLITE_NOTADB);
  EXPECT_EQ(store.error().message, "file is not a database");
}

TEST_F(AuditStoreTest, FilesThatCannotBeOpenedFailWithCodeMessageAndPath) {
  struct Case {
    std::string name;
    std::function<path(const path&)> make;  // prepares the path to open inside a folder
    int code;
    std::string message;  // without the path
  };
  // Only SQLITE_CANTOPEN messages end with the path. An 8192-byte file of 'x' is not a database,
  // while a folder and a path under a missing folder cannot be opened.
  const Case cases[] = {
      {"plain file",
       [](const path& folder) {
         testing::write_file(folder / "plain.db", std::string(8192, 'x'));
         return folder / "plain.db";
       },
       SQLITE_NOTADB, "file is not a database"},
      {"folder", [](const path& folder) { return folder; }, SQLITE_CANTOPEN,
       "unable to open database file: "},
      {"missing parent", [](const path& folder) { return folder / "missing" / "audit.db"; },
       SQLITE_CANTOPEN, "unable to open database file: "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const TempFolder folder;
    const path target = c.make(folder.path());
    const auto store = open_audit_store_at(target, passphrase_of(kPassphrase));
    ASSERT_FALSE(store);
    EXPECT_EQ(store.error().code, c.code);
    const bool with_path = c.code == SQLITE_CANTOPEN;
    EXPECT_EQ(store.error().message, c.message + (with_path ? target.string() : ""));
  }
}

// Opening accepts a logs table of another shape. The read fails at the missing timestamp column,
// and the insert writes no row, only a failure line on stderr.
TEST_F(AuditStoreTest, ForeignLogsTableOpensButReadAndInsertsFail) {
  RawDb(file_, kPassphrase).exec("CREATE TABLE logs (id INTEGER PRIMARY KEY, note TEXT)");
  const AuditStore store = open();
  const auto events = load_recent_events(store);
  ASSERT_FALSE(events);
  EXPECT_EQ(events.error().code, SQLITE_ERROR);
  EXPECT_EQ(events.error().message, "no such column: timestamp");

  ::testing::internal::CaptureStderr();
  ::testing::internal::CaptureStdout();
  insert_event(store, event_number(1));
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), kNoColumnWriteFailure + kOneRowLost);
  EXPECT_EQ(RawDb(file_, kPassphrase).row_count(), 0);
}

TEST_F(AuditStoreTest, WriteFailuresAreReportedAtMostOnceAMinuteWithTheRowsLost) {
  RawDb(file_, kPassphrase).exec("CREATE TABLE logs (id INTEGER PRIMARY KEY, note TEXT)");
  const AuditStore store = open();
  using std::chrono::milliseconds;
  // Each insert below is given its own time point, counted from this start.
  const LostRowCounter::Clock::time_point start{std::chrono::hours{1}};
  struct Case {
    milliseconds after_start;
    std::string line;  // on standard error; empty when the loss is only counted
  };
  // Trace: the first loss is reported at once with 1 row, and 1 s and 59.999 s are only counted.
  // At 60 s a minute has passed since the last line, so it reports 3 (1 s, 59.999 s and 60 s).
  // 119.999 s is 59.999 s after that and is counted, and 125 s reports 2.
  const Case cases[] = {
      {milliseconds{0}, kNoColumnWriteFailure + kOneRowLost},
      {milliseconds{1'000}, ""},
      {milliseconds{59'999}, ""},
      {milliseconds{60'000}, kNoColumnWriteFailure + "3 rows lost since the last report\n"},
      {milliseconds{119'999}, ""},
      {milliseconds{125'000}, kNoColumnWriteFailure + "2 rows lost since the last report\n"},
  };
  for (const Case& c : cases) {
    ::testing::internal::CaptureStderr();
    insert_event(store, event_number(1), start + c.after_start);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), c.line) << c.after_start.count() << " ms";
  }
}

// The store's file made to refuse every row (the rows so far put aside and a `logs` table
// of another program in their place) or to take them again, from a second connection, as
// a disk freed or a lock released would.
void make_writes(const path& file, bool work) {
  RawDb db(file, kPassphrase);
  // The two directions undo each other, so calls must alternate: work=true needs the `written`
  // table that work=false made.
  if (work) {
    db.exec("DROP TABLE logs");
    db.exec("ALTER TABLE written RENAME TO logs");
  } else {
    db.exec("ALTER TABLE logs RENAME TO written");
    db.exec("CREATE TABLE logs (id INTEGER PRIMARY KEY, note TEXT)");
  }
}

TEST_F(AuditStoreTest, RowsLostAndOnlyCountedAreSaidAtTheFirstRowWrittenAgain) {
  const AuditStore store = open();
  make_writes(file_, false);
  using std::chrono::seconds;
  const LostRowCounter::Clock::time_point start{std::chrono::hours{1}};
  const std::string kWorkAgain = "⚠️ Audit log writes work again: ";
  struct Case {
    seconds after_start;
    bool writes_work;
    std::string line;  // on standard error
  };
  // When writes work again after a failing period, the rows lost but not yet reported are said: 1
  // s and 2 s at 3 s, and 8 s at 9 s.
  const Case cases[] = {
      {seconds{0}, false, kNoColumnWriteFailure + kOneRowLost},
      {seconds{1}, false, ""},
      {seconds{2}, false, ""},
      {seconds{3}, true, kWorkAgain + "2 rows lost since the last report\n"},
      {seconds{4}, true, ""},
      // A new failing period: said at once, though the last line is less than a minute old.
      {seconds{5}, false, kNoColumnWriteFailure + kOneRowLost},
      // Every row lost was said already.
      {seconds{6}, true, ""},
      {seconds{7}, false, kNoColumnWriteFailure + kOneRowLost},
      {seconds{8}, false, ""},
      {seconds{9}, true, kWorkAgain + kOneRowLost},
  };
  bool working = false;
  for (const Case& c : cases) {
    // Switched only on a change, because make_writes cannot run the same direction twice in a row;
    // the assignment also updates `working`.
    if (c.writes_work != working) make_writes(file_, working = c.writes_work);
    ::testing::internal::CaptureStderr();
    insert_event(store, event_number(static_cast<int>(c.after_start.count())),
                 start + c.after_start);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), c.line) << c.after_start.count() << " s";
  }
  const auto events = load_recent_events(store);
  ASSERT_TRUE(events) << events.error().message;
  // Only rows inserted while logs was the store's own table were kept, and they are read newest
  // first: 9, 6, 4, 3.
  EXPECT_EQ(*events, (std::vector<LogEvent>{event_number(9), event_number(6), event_number(4),
                                            event_number(3)}));
}

TEST_F(AuditStoreTest, AnOrderlyExitSaysTheRowsNotYetSaidAndHoldsTheConnection) {
  const AuditStore store = open();
  // The holder is dropped inside the capture, so any exit line is written before the text is
  // taken.
  const auto lines_at_exit = [&store] {
    ::testing::internal::CaptureStderr();
    { const auto held = report_lost_rows_at_exit(store); }
    return ::testing::internal::GetCapturedStderr();
  };
  insert_event(store, event_number(1));
  EXPECT_EQ(lines_at_exit(), "") << "nothing lost";

  make_writes(file_, false);
  const LostRowCounter::Clock::time_point start{std::chrono::hours{1}};
  ::testing::internal::CaptureStderr();
  // At 0 s the failure is reported with 1 row. 1 s to 3 s fall inside the minute and are only
  // counted, which gives the 3 reported at exit.
  for (int n = 0; n < 4; ++n) insert_event(store, event_number(n), start + std::chrono::seconds{n});
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), kNoColumnWriteFailure + kOneRowLost);
  EXPECT_EQ(lines_at_exit(), "⚠️ Audit log at exit: 3 rows lost since the last report\n");
  EXPECT_EQ(lines_at_exit(), "") << "said twice";

  ::testing::internal::CaptureStderr();
  // 5 s is within a minute of the line at 0 s, so this loss waits for the exit report.
  insert_event(store, event_number(5), start + std::chrono::seconds{5});
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "") << "inside the minute";
  EXPECT_EQ(lines_at_exit(), "⚠️ Audit log at exit: " + kOneRowLost);

  // Until the process ends, no insert can write or lose a row unsaid.
  ::testing::internal::CaptureStderr();
  const auto held = report_lost_rows_at_exit(store);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
  bool taken_elsewhere = true;
  // Tried from another thread, so the attempt does not come from the lock's holder; `held` keeps
  // the lock until the test ends.
  std::thread([&] { taken_elsewhere = store.conn->lock.try_lock(); }).join();
  EXPECT_FALSE(taken_elsewhere);
}

// A line about lost rows that waits in write(2), standard error being a pipe nobody reads:
// the connection is free meanwhile, and neither another insert nor the exit waits for the
// line; once standard error is read again, every line comes out in order.
TEST_F(AuditStoreTest, ALineThatWaitsForStandardErrorHoldsNeitherTheConnectionNorTheExit) {
  const AuditStore store = open();
  make_writes(file_, false);
  const LostRowCounter::Clock::time_point start{std::chrono::hours{1}};
  qm::testing::RedirectedToPipe err(STDERR_FILENO);
  // Leaves the pipe full, so the writer thread's failure line blocks in write(2).
  err.fill();
  std::atomic<pid_t> writer_tid = 0;
  std::thread writer([&] {
    writer_tid = ::gettid();
    insert_event(store, event_number(1), start);
  });
  while (writer_tid == 0) std::this_thread::yield();
  const bool blocked = qm::testing::wait_until_blocked_in_write(writer_tid, STDERR_FILENO);
  EXPECT_TRUE(blocked) << "the line did not wait";
  // Tried only once the writer is blocked, so success shows the lock was released before the line
  // was written.
  const bool connection_free = blocked && store.conn->lock.try_lock();
  EXPECT_TRUE(connection_free) << "the line is written under the connection's lock";
  if (connection_free) {
    // Released so the insert below can take the lock.
    store.conn->lock.unlock();
    insert_event(store, event_number(2), start + std::chrono::seconds{1});  // only counted
    // Returns holding the lock even though the writer's line is still blocked; its own line
    // follows that one in the output below.
    const auto held = report_lost_rows_at_exit(store);
    EXPECT_TRUE(held.owns_lock());
  }
  // Draining the pipe unblocks the writer, so join can return.
  auto text = err.read_in_background();
  writer.join();
  err.restore();
  // without_filler drops what fill() put in the pipe and leaves the two lines in order.
  EXPECT_EQ(qm::testing::without_filler(text.get()),
            kNoColumnWriteFailure + kOneRowLost + "⚠️ Audit log at exit: " + kOneRowLost);
}

// Opening does not reach the damaged page; the read does, and describe appends the result code to
// the message.
TEST_F(AuditStoreTest, ADamagedSecondPageOpensButTheReadFailsAsMalformed) {
  write_150_rows_and_damage_the_second_page();
  const AuditStore store = open();
  const auto events = load_recent_events(store);
  ASSERT_FALSE(events);
  EXPECT_EQ(events.error().code, SQLITE_CORRUPT);
  EXPECT_EQ(describe(events.error()), "database disk image is malformed (SQLite result code 11)");
}

TEST_F(AuditStoreTest, AnInsertIntoADamagedFileSaysSoAndLeavesTheFileAsItWas) {
  write_150_rows_and_damage_the_second_page();
  const std::string damaged = testing::read_file(file_);
  {
    const AuditStore store = open();
    ::testing::internal::CaptureStderr();
    insert_event(store, event_number(151));
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
              "⚠️ Audit log write failed: database disk image is malformed (SQLite result code "
              "11); " +
                  kOneRowLost);
  }
  // Compared with == so that a failure prints the note, not the file's bytes.
  EXPECT_TRUE(testing::read_file(file_) == damaged) << "the file changed";
}

TEST_F(AuditStoreTest, ANonTextValueInARecentRowFailsTheWholeRead) {
  struct Case {
    std::string column;
    std::string value;
    std::string message;
  };
  // Row 1 of the two is changed. Both rows are among the newest, so one bad value fails the whole
  // read, and the message names the column and the type it found; the last case casts bytes that
  // are not UTF-8 to text.
  const Case cases[] = {
      {"content_preview", "NULL", "column content_preview holds a null, not a text"},
      {"timestamp", "42", "column timestamp holds an integer, not a text"},
      {"rule_name", "4.5", "column rule_name holds a real, not a text"},
      {"action", "x'00'", "column action holds a blob, not a text"},
      {"rule_name", "CAST(x'C0AF' AS TEXT)", "column rule_name is not UTF-8 text"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.column + " = " + c.value);
    const TempFolder folder;
    const path file = folder.path() / "audit.db";
    {
      // Another program's table: same columns, no types, so values keep their own type.
      RawDb db(file, kPassphrase);
      db.exec(
          "CREATE TABLE logs (id INTEGER PRIMARY KEY, timestamp, rule_name, action, "
          "content_preview)");
      db.exec(
          "INSERT INTO logs (timestamp, rule_name, action, content_preview) "
          "VALUES ('t', 'r', 'a', 'p'), ('t', 'r', 'a', 'p')");
      // Column and value are spliced in as SQL, so each value is an expression such as NULL or a
      // cast.
      db.exec("UPDATE logs SET " + c.column + " = " + c.value + " WHERE id = 1");
    }
    const auto store = open_audit_store_at(file, passphrase_of(kPassphrase));
    ASSERT_TRUE(store) << store.error().message;
    const auto events = load_recent_events(*store);
    ASSERT_FALSE(events);
    EXPECT_EQ(events.error().message, c.message);
  }
}

// The row with a NULL timestamp goes in first. After 100 good inserts it is the 101st newest, and
// the read, limited to 100, never reaches it.
TEST_F(AuditStoreTest, ABadRowOlderThanThe100NewestIsNotRead) {
  RawDb(file_, kPassphrase)
      .exec(
          "CREATE TABLE logs (id INTEGER PRIMARY KEY, timestamp, rule_name, action, "
          "content_preview); INSERT INTO logs (timestamp, rule_name, action, content_preview) "
          "VALUES (NULL, 'r', 'a', 'p')");
  const AuditStore store = open();
  for (int n = 1; n <= 100; ++n) insert_event(store, event_number(n));
  const auto events = load_recent_events(store);
  ASSERT_TRUE(events) << events.error().message;
  EXPECT_EQ(events->size(), kRecentEventLimit);
}

// Four threads of ten inserts each must leave exactly 40 rows while they share one store.
TEST_F(AuditStoreTest, InsertsFromSeveralThreadsAreAllStored) {
  const AuditStore store = open();
  std::vector<std::thread> writers;
  for (int w = 0; w < 4; ++w) {
    writers.emplace_back([&store, w] {
      for (int n = 0; n < 10; ++n) insert_event(store, event_number(w * 100 + n));
    });
  }
  for (std::thread& writer : writers) writer.join();
  EXPECT_EQ(RawDb(file_, kPassphrase).row_count(), 40);
}

// With no setting, the key file is made beside the database in the data folder under HOME, and a
// second open reads the row back with it.
TEST(OpenAuditStore, CreatesDatabaseAndKeyInTheDataFolderOfHome) {
  const TempFolder home;
  const ScopedEnv home_env("HOME", home.path().c_str());
  const path data_dir = home.path() / "Library/Application Support/com.cobaltine.quillmark";
  {
    const auto store = open_audit_store(std::nullopt);
    ASSERT_TRUE(store) << store.error().message;
    insert_event(*store, event_number(7));
  }
  EXPECT_TRUE(std::filesystem::is_regular_file(data_dir / "quillmark_audit.db"));
  EXPECT_TRUE(std::filesystem::is_regular_file(data_dir / "audit.key"));

  const auto reopened = open_audit_store(std::nullopt);
  ASSERT_TRUE(reopened) << reopened.error().message;
  const auto events = load_recent_events(*reopened);
  ASSERT_TRUE(events) << events.error().message;
  EXPECT_EQ(*events, std::vector<LogEvent>{event_number(7)});
}

// A passphrase from the setting keys the database directly: no key file appears, and a raw
// connection with that passphrase reads the row.
TEST(OpenAuditStore, TheSettingKeysTheDatabaseAndNoKeyFileIsMade) {
  const TempFolder home;
  const ScopedEnv home_env("HOME", home.path().c_str());
  const path data_dir = home.path() / "Library/Application Support/com.cobaltine.quillmark";
  {
    const auto store = open_audit_store(passphrase_of(kPassphrase));
    ASSERT_TRUE(store) << store.error().message;
    insert_event(*store, event_number(3));
  }
  EXPECT_FALSE(std::filesystem::exists(data_dir / "audit.key"));
  EXPECT_EQ(RawDb(data_dir / "quillmark_audit.db", kPassphrase).row_count(), 1);
}

// An error setting comes back as the store's error unchanged, with code 0.
TEST(OpenAuditStore, BadPassphraseSettingIsTheCause) {
  const TempFolder home;
  const ScopedEnv home_env("HOME", home.path().c_str());
  const auto store = open_audit_store(
      Result<AuditPassphrase>(fail("QUILLMARK_AUDIT_PASSPHRASE has 0 characters instead of 29")));
  ASSERT_FALSE(store);
  EXPECT_EQ(store.error().code, 0);
  EXPECT_EQ(store.error().message, "QUILLMARK_AUDIT_PASSPHRASE has 0 characters instead of 29");
}

// Once the key file is gone, reopening without a setting is refused with
// load_or_create_audit_key's message. The database and the folder stay as they were, with no new
// key file.
TEST(OpenAuditStore, AnExistingDatabaseWithoutKeyOrSettingIsLeftAsItIs) {
  const TempFolder home;
  const ScopedEnv home_env("HOME", home.path().c_str());
  const path data_dir = home.path() / "Library/Application Support/com.cobaltine.quillmark";
  const path database = data_dir / "quillmark_audit.db";
  {
    // Made with a key file that has since been lost.
    const auto store = open_audit_store(std::nullopt);
    ASSERT_TRUE(store) << store.error().message;
    insert_event(*store, event_number(1));
  }
  std::filesystem::remove(data_dir / "audit.key");
  const std::string before = testing::read_file(database);

  const auto store = open_audit_store(std::nullopt);
  ASSERT_FALSE(store);
  EXPECT_EQ(store.error().code, 0);
  EXPECT_EQ(store.error().message,
            "no key for the existing database " + database.string() + ": restore " +
                (data_dir / "audit.key").string() +
                " or set QUILLMARK_AUDIT_PASSPHRASE to the passphrase it was made with");
  EXPECT_EQ(testing::read_file(database), before);
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(data_dir), {}), 1);
}

}  // namespace
}  // namespace qm::storage
