/*
 * Drives update with each message kind against a DashboardApp built around a real scanner engine
 * and the platform login-item service, then checks counters, the log list, the display copy of the
 * rules, flags and printed output. stdout_of captures what update prints, so the exact console
 * lines are part of each check. The auto-start test gives each case its own TempConfigHome, so
 * entries land in a throwaway autostart folder.
 */
#include "gui/update.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "gui/auto_start.h"
#include "platform/login_items.h"
#include "temp_config_home.h"

namespace qm::gui {
namespace {

using scanner::Action;
using scanner::Rule;
using storage::LogEvent;

// Builds count Warn rules named Rule_0, Rule_1, ...; risk scores cycle through 50..99, so i=51
// gives 50 + 51 % 50 = 51.
std::vector<Rule> sample_rules(std::size_t count) {
  std::vector<Rule> rules;
  for (std::size_t i = 0; i < count; ++i) {
    rules.push_back(Rule{"Rule_" + std::to_string(i), "x", Action::Warn,
                         static_cast<std::uint8_t>(50 + i % 50)});
  }
  return rules;
}

DashboardApp make_app(std::size_t rule_count = 4) {
  DashboardApp app;
  app.engine = std::move(*scanner::build_engine(sample_rules(rule_count)));
  // The display copy starts equal to the engine's rules, which the rule tests rely on when
  // comparing the two.
  app.rules = app.engine->get_rules();
  app.login_items = platform::make_login_item_service();
  return app;
}

LogEvent event(std::string action, int n = 0) {
  // Only the action word and the rule number vary; time and preview are the same for every event.
  return LogEvent{"12:00:00", "Rule_" + std::to_string(n), std::move(action), "text..."};
}

// Runs `body` and returns what it wrote to standard output.
template <class Body>
std::string stdout_of(Body body) {
  ::testing::internal::CaptureStdout();
  body();
  return ::testing::internal::GetCapturedStdout();
}

TEST(Update, EventCountsEveryEventAndThreatsByActionWord) {
  struct Case {
    std::string action;
    std::uint64_t threats;
  };
  const std::vector<Case> cases = {
      {"WARNED", 0},    {"FORMATTED", 0}, {"BLOCKED", 1},          {"REDACTED", 1},
      {"xBLOCKEDx", 1}, {"blocked", 0},   {"BLOCKED+REDACTED", 1}, {"", 0},
  };
  for (const Case& c : cases) {
    DashboardApp app = make_app();
    // Every event counts as a scan, but a threat is counted only when the action contains BLOCKED
    // or REDACTED, case-sensitive: "xBLOCKEDx" counts, "blocked" does not, and "BLOCKED+REDACTED"
    // counts once.
    const std::string printed = stdout_of([&] { update(app, EventReceived{event(c.action)}); });
    EXPECT_EQ(app.total_scans, 1u) << c.action;
    EXPECT_EQ(app.threats_blocked, c.threats) << c.action;
    ASSERT_EQ(app.log_events.size(), 1u);
    EXPECT_EQ(app.log_events.front().action, c.action);
    // Receiving an event prints nothing.
    EXPECT_EQ(printed, "");
  }
}

TEST(Update, FullListDropsOldestAndPutsNewestFirst) {
  DashboardApp app = make_app();
  // 200 stored rows, Rule_0 to Rule_199, make the list full before the new event.
  for (int i = 0; i < 200; ++i) app.log_events.push_back(event("WARNED", i));
  update(app, EventReceived{event("BLOCKED", 999)});
  ASSERT_EQ(app.log_events.size(), MAX_LOG_EVENTS);
  EXPECT_EQ(app.log_events.front().rule_name, "Rule_999");
  EXPECT_EQ(app.log_events[1].rule_name, "Rule_0");
  // The oldest row, Rule_199 at the back, is dropped and the new event goes to the front, so the
  // order becomes 999, 0, 1, ..., 198.
  EXPECT_EQ(app.log_events.back().rule_name, "Rule_198");
}

TEST(Update, StoredRowsAreKeptUntilTheListIsFull) {
  DashboardApp app = make_app();
  // 100 older rows, Rule_1000 to Rule_1099, stand in the list before any event arrives.
  for (int i = 0; i < 100; ++i) app.log_events.push_back(event("WARNED", 1000 + i));
  for (int i = 0; i < 100; ++i) update(app, EventReceived{event("WARNED", i)});
  EXPECT_EQ(app.log_events.size(), 200u);
  EXPECT_EQ(app.total_scans, 100u);
  // After 100 new events the list holds exactly 200 rows and every older row is still at the back.
  EXPECT_EQ(app.log_events.back().rule_name, "Rule_1099");
  update(app, EventReceived{event("WARNED", 100)});
  EXPECT_EQ(app.log_events.size(), 200u);
  // The 201st row pushes out the oldest one, Rule_1099.
  EXPECT_EQ(app.log_events.back().rule_name, "Rule_1098");
}

TEST(Update, ClearLogsEmptiesTheListButKeepsTheCounts) {
  DashboardApp app = make_app();
  update(app, EventReceived{event("BLOCKED", 1)});
  update(app, EventReceived{event("WARNED", 2)});
  update(app, ClearLogs{});
  EXPECT_TRUE(app.log_events.empty());
  // Clearing the list leaves both counters untouched, and later events keep adding to them.
  EXPECT_EQ(app.total_scans, 2u);
  EXPECT_EQ(app.threats_blocked, 1u);
  update(app, EventReceived{event("REDACTED", 3)});
  ASSERT_EQ(app.log_events.size(), 1u);
  EXPECT_EQ(app.log_events.front().rule_name, "Rule_3");
  EXPECT_EQ(app.total_scans, 3u);
  EXPECT_EQ(app.threats_blocked, 2u);
}

TEST(Update, OnlySettingsTakesAFreshRuleCopy) {
  struct Case {
    Tab start;
    Tab selected;
    bool copy_replaced;
  };
  const std::vector<Case> cases = {{Tab::Dashboard, Tab::Logs, false},
                                   {Tab::Dashboard, Tab::Dashboard, false},
                                   {Tab::Dashboard, Tab::Settings, true},
                                   {Tab::Settings, Tab::Settings, true}};
  for (const Case& c : cases) {
    DashboardApp app = make_app();
    app.current_tab = c.start;
    // Snapshot taken before the engine changes, so the two rule lists differ afterwards.
    const auto before = app.rules;
    (void)stdout_of([&] { app.engine->update_rule(2, Action::Block); });
    update(app, TabSelected{c.selected});
    EXPECT_EQ(app.current_tab, c.selected);
    // Only selecting Settings replaces app.rules with the engine's rules, even when Settings was
    // already current.
    EXPECT_EQ(app.rules, c.copy_replaced ? app.engine->get_rules() : before)
        << tab_name(c.selected);
  }
}

TEST(Update, RuleChangedReachesEngineAndDisplayCopy) {
  struct Case {
    std::uint64_t index;
    std::size_t display_rules;  // the display copy may lag behind the engine
    bool engine_changed;
    bool copy_changed;
    std::string printed;
  };
  const std::vector<Case> cases = {
      {1, 4, true, true, "🔄 Rule 'Rule_1' (idx 1) updated to Block\n"},
      {3, 2, true, false, "🔄 Rule 'Rule_3' (idx 3) updated to Block\n"},
      {4, 4, false, false, ""},
      {~std::uint64_t{0}, 4, false, false, ""},
  };
  for (const Case& c : cases) {
    DashboardApp app = make_app(4);
    // Shrinking the display copy to 2 makes index 3 exist only in the engine: the engine changes,
    // the copy does not.
    app.rules.resize(c.display_rules);
    const auto engine_before = app.engine->get_rules();
    const auto copy_before = app.rules;
    const std::string printed = stdout_of([&] {
      update(app, RuleChanged{c.index, Action::Block});
    });
    EXPECT_EQ(printed, c.printed);
    // The engine's rescan_requested flag is set only when the index was in range.
    EXPECT_EQ(app.engine->rescan_requested.load(), c.engine_changed);
    if (c.engine_changed) {
      EXPECT_EQ(app.engine->get_rules()[c.index].action, Action::Block);
    } else {
      EXPECT_EQ(app.engine->get_rules(), engine_before);
    }
    if (c.copy_changed) {
      const Rule& rule = app.rules[c.index];
      EXPECT_EQ(rule.action, Action::Block);
      EXPECT_EQ(rule.name, copy_before[c.index].name);
      EXPECT_EQ(rule.risk_score, copy_before[c.index].risk_score);
    } else {
      EXPECT_EQ(app.rules, copy_before);
    }
  }
}

TEST(Update, ToggleAIStoresBothFlagsAndPrintsEveryTime) {
  DashboardApp app = make_app();
  const std::string printed = stdout_of([&] {
    update(app, ToggleAI{true});
    update(app, ToggleAI{true});
  });
  // The line is printed on every toggle, even when the value does not change.
  EXPECT_EQ(printed, "🧠 Sagelight AI Mode: ACTIVE\n🧠 Sagelight AI Mode: ACTIVE\n");
  EXPECT_TRUE(app.ai_enabled);
  EXPECT_TRUE(app.engine->ai_enabled.load());
  EXPECT_EQ(stdout_of([&] { update(app, ToggleAI{false}); }), "🧠 Sagelight AI Mode: IDLE\n");
  EXPECT_FALSE(app.ai_enabled);
  EXPECT_FALSE(app.engine->ai_enabled.load());
}

TEST(Update, ToggleAutoStartFollowsTheRequestWhateverTheOutcome) {
  struct Case {
    std::string name;
    bool autostart_is_a_file;  // makes adding fail
    bool entry_before;
    bool on;
    bool entry_after;
    std::string printed;
  };
  const std::vector<Case> cases = {
      {"add", false, false, true, true, "🚀 Auto-Start ENABLED\n"},
      {"add twice", false, true, true, true, "🚀 Auto-Start ENABLED\n"},
      {"remove", false, true, false, false, "💤 Auto-Start DISABLED\n"},
      {"remove missing", false, false, false, false, "💤 Auto-Start DISABLED\n"},
      {"add fails", true, false, true, false, "🚀 Auto-Start ENABLED\n"},
  };
  const auto item = make_login_item();
  ASSERT_TRUE(item);
  for (const Case& c : cases) {
    testing::TempConfigHome config;
    DashboardApp app = make_app();
    // Starts from the opposite state, so the test sees the flag flip.
    app.auto_start = !c.on;
    const auto entry = config.autostart() / (item->item_name + ".desktop");
    // A plain file named autostart means the folder cannot be made, so adding the entry fails.
    if (c.autostart_is_a_file) std::ofstream(config.autostart()) << "not a folder";
    if (c.entry_before) {
      // The entry is written beforehand through the service for the "add twice" and "remove"
      // cases.
      ASSERT_TRUE(app.login_items->add(item->item_name, "/bin/true", false));
    }

    const std::string printed = stdout_of([&] { update(app, ToggleAutoStart{c.on}); });
    EXPECT_EQ(printed, c.printed) << c.name;
    // The flag and the printed line follow the request even when adding failed; only the file
    // check shows what actually happened on disk.
    EXPECT_EQ(app.auto_start, c.on) << c.name;
    EXPECT_EQ(std::filesystem::exists(entry), c.entry_after) << c.name;
  }
}

}  // namespace
}  // namespace qm::gui
