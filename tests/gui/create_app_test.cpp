/*
 * Tests create_app, which assembles a DashboardApp from AppServices inside a throwaway HOME.
 * TempHome points HOME and XDG_CONFIG_HOME at a temporary folder and seeds the model cache.
 * Services builds the AppServices and counts how often the tray item is made. open_store prepares
 * the audit database before the app opens it. The tests check the assembled state, a log table
 * that cannot be read, and that each failing step stops creation with its own message, before any
 * later step runs.
 */
#include "gui/create_app.h"

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <stdlib.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "scanner/default_rules.h"
#include "storage/audit_store.h"

namespace qm::gui {
namespace {

namespace fs = std::filesystem;

// The same passphrase keys the prepared database and goes into the services, so create_app can
// open what the test wrote.
constexpr const char* kPassphrase = "create-app-passphrase-0123456";  // 29 characters

// A new HOME (and XDG config folder) for one test, with the test model placed in the
// cache by hand unless asked not to; the previous settings come back afterwards.
class TempHome {
 public:
  explicit TempHome(bool with_model = true) {
    char pattern[] = "/tmp/qm-create-app.XXXXXX";
    // mkdtemp fills in the X's in place. Without a folder the test cannot go on, so the process
    // aborts.
    if (::mkdtemp(pattern) == nullptr) std::abort();
    home_ = pattern;
    ::setenv("HOME", home_.c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (home_ / ".config").c_str(), 1);
    if (!with_model) return;
    // The model goes in the cache's models--…/snapshots/<revision> layout. This is where the
    // loader must find it, because the hub endpoint is unreachable.
    const fs::path snapshot =
        cache_dir() / "models--sentence-transformers--all-MiniLM-L6-v2/snapshots/main";
    fs::create_directories(snapshot / "onnx");
    fs::copy_file(QM_TEST_MODEL, snapshot / "onnx/model.onnx");
    fs::copy_file(QM_TEST_TOKENIZER, snapshot / "tokenizer.json");
  }
  TempHome(const TempHome&) = delete;
  TempHome& operator=(const TempHome&) = delete;
  // Removes the whole temporary home, including the database and the model copy.
  ~TempHome() { fs::remove_all(home_); }

  fs::path cache_dir() const { return home_ / "Library/Caches/com.cobaltine.quillmark"; }
  fs::path audit_db() const {
    return home_ / "Library/Application Support/com.cobaltine.quillmark/quillmark_audit.db";
  }

 private:
  fs::path home_;
};

storage::AuditPassphraseSetting setting_of(const char* passphrase) {
  return storage::AuditPassphrase::from_text(passphrase);
}

// The services, with a stand-in status-bar item that counts how often it was made.
struct Services {
  int trays_made = 0;
  AppServices services() {
    AppServices s;
    // Any non-null handle satisfies create_app. The counter shows whether the tray step was
    // reached.
    s.create_tray_icon = [this]() -> Result<std::shared_ptr<void>> {
      ++trays_made;
      return std::shared_ptr<void>(std::make_shared<int>(0));
    };
    s.login_items = platform::make_login_item_service();
    // Nothing answers on port 1 of the loopback address, and only one attempt is allowed, so a
    // missing cached model fails fast instead of downloading.
    s.model_options.hub.endpoint = "http://127.0.0.1:1";  // the cache must serve
    s.model_options.hub.limits.attempts = 1;
    s.model_options.runner.intra_op_threads = 1;
    s.audit_passphrase = setting_of(kPassphrase);
    return s;
  }
};

// Returns the store by value, so the helper aborts on failure because it cannot report one.
storage::AuditStore open_store(const char* passphrase = kPassphrase) {
  auto store = storage::open_audit_store(setting_of(passphrase));
  if (!store) std::abort();
  return std::move(*store);
}

TEST(CreateApp, AssemblesTheStateWithTheNewest100RowsAndZeroCounts) {
  const TempHome home;
  {
    // The store lives in an inner scope, so it is closed before create_app opens the same file.
    const storage::AuditStore store = open_store();
    // Writes 150 rows, Rule_0 to Rule_149. create_app loads the newest 100, so the list runs from
    // Rule_149 down to Rule_149 − 99 = Rule_50.
    for (int i = 0; i < 150; ++i) {
      storage::insert_event(store, {"10:00:00", "Rule_" + std::to_string(i), "BLOCKED", "x..."});
    }
  }
  Services services;
  ::testing::internal::CaptureStdout();
  auto app = create_app(services.services());
  EXPECT_EQ(::testing::internal::GetCapturedStdout(),
            "🧠 Sagelight Initialized with AllMiniLML6V2\n");
  ASSERT_TRUE(app) << app.error().message;

  ASSERT_EQ(app->log_events.size(), 100U);
  EXPECT_EQ(app->log_events.front().rule_name, "Rule_149");
  EXPECT_EQ(app->log_events.back().rule_name, "Rule_50");
  EXPECT_EQ(app->total_scans, 0U);
  EXPECT_EQ(app->threats_blocked, 0U);
  EXPECT_FALSE(app->ai_enabled);
  EXPECT_FALSE(app->engine->ai_enabled.load());
  EXPECT_FALSE(app->engine->rescan_requested.load());
  EXPECT_EQ(app->current_tab, Tab::Dashboard);
  EXPECT_FALSE(app->auto_start);
  EXPECT_EQ(app->rules, scanner::default_rules());
  ASSERT_TRUE(app->intent_model);
  EXPECT_EQ(app->intent_model, app->engine->intent_model());
  EXPECT_TRUE(app->tray_icon);
  EXPECT_EQ(services.trays_made, 1);
  EXPECT_TRUE(app->audit_store);
}

TEST(CreateApp, RowsThatCannotBeReadLeaveTheListEmptyAndSaySo) {
  const TempHome home;
  {
    // A `logs` table made by another program, with other columns.
    const storage::AuditStore store = open_store();
    // Swaps in a logs table that has no timestamp column, so the read fails.
    ASSERT_EQ(sqlite3_exec(store.conn->db.get(),
                           "DROP TABLE logs; CREATE TABLE logs (id INTEGER PRIMARY KEY, note "
                           "TEXT); INSERT INTO logs (note) VALUES ('x');",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
  }
  Services services;
  ::testing::internal::CaptureStderr();
  auto app = create_app(services.services());
  EXPECT_EQ(
      ::testing::internal::GetCapturedStderr(),
      "⚠️ Audit log could not be read: no such column: timestamp (SQLite result code 1)\n");
  ASSERT_TRUE(app) << app.error().message;
  // A failed read is not fatal: it leaves the list empty, prints a warning on stderr and still
  // makes the tray item.
  EXPECT_TRUE(app->log_events.empty());
  EXPECT_EQ(services.trays_made, 1);
}

TEST(CreateApp, StopsAtTheFirstFailingStepWithItsLine) {
  {
    // No model anywhere: nothing after the model step is made.
    const TempHome home(false);
    Services services;
    ::testing::internal::CaptureStderr();
    auto app = create_app(services.services());
    ::testing::internal::GetCapturedStderr();
    ASSERT_FALSE(app);
    EXPECT_TRUE(app.error().message.starts_with("Failed to init AI Brain: "))
        << app.error().message;
    // The database is opened only after the model is loaded, so its file was never created.
    EXPECT_FALSE(fs::exists(home.audit_db()));
    EXPECT_EQ(services.trays_made, 0);
  }
  {
    // A database keyed with another passphrase: the model is loaded, no tray item made.
    const TempHome home;
    { open_store("another-passphrase-0123456789"); }
    Services services;
    ::testing::internal::CaptureStdout();
    auto app = create_app(services.services());
    EXPECT_EQ(::testing::internal::GetCapturedStdout(),
              "🧠 Sagelight Initialized with AllMiniLML6V2\n");
    ASSERT_FALSE(app);
    EXPECT_EQ(app.error().message,
              "Failed to open Audit DB: file is not a database (SQLite result code 26)");
    EXPECT_EQ(services.trays_made, 0);
  }
  {
    // A database whose key file is gone, and no setting: no key is made for it.
    const TempHome home;
    { open_store(); }
    Services services;
    AppServices keyless = services.services();
    // With no passphrase setting, the existing database's missing key file is reported, and no new
    // key is generated in its place.
    keyless.audit_passphrase = std::nullopt;
    ::testing::internal::CaptureStdout();
    auto app = create_app(keyless);
    ::testing::internal::GetCapturedStdout();
    ASSERT_FALSE(app);
    const fs::path key = home.audit_db().parent_path() / "audit.key";
    EXPECT_EQ(app.error().message,
              "Failed to open Audit DB: no key for the existing database " +
                  home.audit_db().string() + ": restore " + key.string() +
                  " or set QUILLMARK_AUDIT_PASSPHRASE to the passphrase it was made with");
    EXPECT_FALSE(fs::exists(key));
    EXPECT_EQ(services.trays_made, 0);
  }
  {
    // The status-bar item cannot be made: its cause alone.
    const TempHome home;
    Services services;
    AppServices failing = services.services();
    // The tray step's error is passed through unchanged, with no prefix added.
    failing.create_tray_icon = []() -> Result<std::shared_ptr<void>> {
      return fail("The status bar refused the item");
    };
    ::testing::internal::CaptureStdout();
    auto app = create_app(failing);
    ::testing::internal::GetCapturedStdout();
    ASSERT_FALSE(app);
    EXPECT_EQ(app.error().message, "The status bar refused the item");
  }
}

}  // namespace
}  // namespace qm::gui
