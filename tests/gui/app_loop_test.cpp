/*
 * Tests how AppLoop drives a WindowShell. RecordingShell logs each call as a string, so the tests
 * compare exact call sequences. start sets the title and theme, then shows, then subscribes and
 * presents the view. Enqueued messages do nothing until run_batch applies all of them and rebuilds
 * once. The debug log keeps a fixed number of the latest messages.
 */
#include "gui/app_loop.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "gui/view.h"

namespace qm::gui {
namespace {

using storage::LogEvent;

// Records what the loop asks of the window, in order.
class RecordingShell final : public WindowShell {
 public:
  std::vector<std::string> calls;
  // Holds the theme from the latest apply_theme, so a test can compare it with theme().
  Theme last_theme;

  void set_title(std::string_view title) override {
    calls.push_back("title " + std::string(title));
  }
  void apply_theme(const Theme& theme) override {
    last_theme = theme;
    calls.emplace_back("theme");
  }
  void show() override { calls.emplace_back("show"); }
  void refresh_subscription(const DashboardApp&) override { calls.emplace_back("subscription"); }
  void present(Element) override { calls.emplace_back("view"); }
};

// Uses a one-rule engine, and copies the rule list from it so that app.rules matches what the
// engine holds.
DashboardApp make_app() {
  DashboardApp app;
  app.engine = std::move(*scanner::build_engine(
      std::vector<scanner::Rule>{{"Email_Global", "x", scanner::Action::Warn, 40}}));
  app.rules = app.engine->get_rules();
  return app;
}

TEST(AppLoop, StartAsksTitleThemeShowsThenSubscriptionAndView) {
  RecordingShell shell;
  AppLoop loop(make_app(), shell);
  loop.start();
  // The title is set before the theme and before show. The subscription is refreshed before the
  // view is presented.
  EXPECT_EQ(shell.calls,
            (std::vector<std::string>{"title Quillmark", "theme", "show", "subscription", "view"}));
  EXPECT_EQ(shell.last_theme, theme());
  EXPECT_FALSE(loop.has_work());
}

TEST(AppLoop, BatchAppliesEveryMessageBeforeOneRebuild) {
  RecordingShell shell;
  AppLoop loop(make_app(), shell);
  loop.start();
  shell.calls.clear();

  loop.enqueue(EventReceived{LogEvent{"t", "r", "BLOCKED", "p"}});
  loop.enqueue(TabSelected{Tab::Logs});
  loop.enqueue(EventReceived{LogEvent{"t", "r", "WARNED", "p"}});
  EXPECT_TRUE(loop.has_work());
  EXPECT_TRUE(shell.calls.empty());  // nothing happens before the batch runs
  loop.run_batch();

  // The title is unchanged, so it is not set again; theme, subscription, view once each.
  EXPECT_EQ(shell.calls, (std::vector<std::string>{"theme", "subscription", "view"}));
  // Both EventReceived messages count as scans, and the TabSelected between them does not.
  EXPECT_EQ(loop.app().total_scans, 2u);
  EXPECT_EQ(loop.app().current_tab, Tab::Logs);
  // The log is newest first: the WARNED event, enqueued last, is at the front.
  EXPECT_EQ(loop.app().log_events.front().action, "WARNED");
  EXPECT_FALSE(loop.has_work());
}

TEST(AppLoop, RunsOnlyWhenMessagesWaitAndThenOnceForAllOfThem) {
  struct Case {
    int messages;
    std::size_t rebuilds;
  };
  // Zero messages give zero rebuilds. One message gives one rebuild, and three messages also give
  // one, since a batch rebuilds the view once.
  const std::vector<Case> cases = {{0, 0}, {1, 1}, {3, 1}};
  for (const Case& c : cases) {
    RecordingShell shell;
    AppLoop loop(make_app(), shell);
    loop.start();
    shell.calls.clear();
    for (int i = 0; i < c.messages; ++i) loop.enqueue(ClearLogs{});
    loop.run_batch();
    EXPECT_EQ(std::count(shell.calls.begin(), shell.calls.end(), "view"),
              static_cast<std::ptrdiff_t>(c.rebuilds));
    // The debug log gets one entry per applied message, also when there are no messages at all.
    EXPECT_EQ(loop.debug_log().size(), static_cast<std::size_t>(c.messages));
  }
}

TEST(AppLoop, DebugLogKeepsTheLastTenMessages) {
  RecordingShell shell;
  AppLoop loop(make_app(), shell);
  loop.start();
  for (int i = 0; i < 12; ++i) {
    loop.enqueue(RuleChanged{static_cast<std::uint64_t>(100 + i), scanner::Action::Block});
  }
  loop.enqueue(TabSelected{Tab::Settings});
  loop.run_batch();
  ASSERT_EQ(loop.debug_log().size(), AppLoop::kDebugLogSize);
  // Thirteen messages enter a log that holds ten. RuleChanged 100 to 102 are dropped, so 103 is
  // the oldest entry left and the TabSelected is the newest.
  EXPECT_EQ(loop.debug_log().front(), "RuleChanged(103, Block)");
  EXPECT_EQ(loop.debug_log().back(), "TabSelected(Settings)");
}

}  // namespace
}  // namespace qm::gui
