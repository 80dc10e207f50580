/*
 * Checks the text that describe_message and describe_log_event produce for GUI messages and log
 * events, and that the control callbacks build the expected messages.
 */
#include "gui/message.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace qm::gui {
namespace {

using scanner::Action;

TEST(DescribeMessage, WritesVariantAndPayloads) {
  struct Case {
    Message message;
    std::string text;
  };
  // A variant with no payload prints only its name. Any other prints its name with the payloads in
  // parentheses: enums by name, and a log event in struct form with its fields quoted.
  const std::vector<Case> cases = {
      {TabSelected{Tab::Settings}, "TabSelected(Settings)"},
      {TabSelected{Tab::Dashboard}, "TabSelected(Dashboard)"},
      {TabSelected{Tab::Logs}, "TabSelected(Logs)"},
      {ToggleAI{false}, "ToggleAI(false)"},
      {ToggleAutoStart{true}, "ToggleAutoStart(true)"},
      {ClearLogs{}, "ClearLogs"},
      {RuleChanged{3, Action::Block}, "RuleChanged(3, Block)"},
      {RuleChanged{47, Action::PasteWithMatch}, "RuleChanged(47, PasteWithMatch)"},
      {EventReceived{{"09:05:01", "SSN_US", "BLOCKED", "my [SSN_US_REDACTED]..."}},
       "EventReceived(LogEvent { timestamp: \"09:05:01\", rule_name: \"SSN_US\", action: "
       "\"BLOCKED\", content_preview: \"my [SSN_US_REDACTED]...\" })"},
  };
  for (const Case& c : cases) EXPECT_EQ(describe_message(c.message), c.text);
}

TEST(DescribeLogEvent, EscapesQuotesBackslashesAndControlCharacters) {
  struct Case {
    std::string preview;
    std::string quoted;
  };
  const std::vector<Case> cases = {
      {"say \"hi\"", R"("say \"hi\"")"},
      {R"(C:\temp)", R"("C:\\temp")"},
      {"a\nb\tc\rd", R"("a\nb\tc\rd")"},
      {std::string("nul\0!", 5), R"("nul\0!")"},
      {"esc\x1b del\x7f", R"("esc\u{1b} del\u{7f}")"},
      {"next\xc2\x85line", R"("next\u{85}line")"},
      {"é 中 😀 '", R"("é 中 😀 '")"},
  };
  for (const Case& c : cases) {
    const storage::LogEvent event{"t", "r", "a", c.preview};
    EXPECT_EQ(describe_log_event(event),
              "LogEvent { timestamp: \"t\", rule_name: \"r\", action: "
              "\"a\", content_preview: " +
                  c.quoted + " }");
  }
}

TEST(Callbacks, TurnControlInputIntoMessages) {
  EXPECT_EQ(describe_message(toggle_ai_callback(true)), "ToggleAI(true)");
  EXPECT_EQ(describe_message(toggle_auto_start_callback(false)), "ToggleAutoStart(false)");
  // The callback binds rule index 7, so each pick gives a RuleChanged with that index and the
  // chosen action.
  const auto pick = rule_action_callback(7);
  EXPECT_EQ(describe_message(pick(Action::Warn)), "RuleChanged(7, Warn)");
  EXPECT_EQ(describe_message(pick(Action::Ignore)), "RuleChanged(7, Ignore)");
}

}  // namespace
}  // namespace qm::gui
