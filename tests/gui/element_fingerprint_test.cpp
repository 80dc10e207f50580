/*
 * Checks that element_fingerprint gives equal values for equal content, and different values when
 * a shown field, a checkbox's state, a pick-list's choice or the kind of element changes.
 */
#include "gui/element_fingerprint.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "gui/view.h"

namespace qm::gui {
namespace {

// Draws the Logs tab of an otherwise default app that holds one event, so that only the rule and
// the action differ between calls.
Element entry(const std::string& rule, const std::string& action) {
  DashboardApp app;
  app.current_tab = Tab::Logs;
  app.log_events.push_back({"10:00:00", rule, action, "preview..."});
  return view(app);
}

TEST(ElementFingerprint, FollowsWhatTheElementShows) {
  EXPECT_EQ(element_fingerprint(entry("Rule_A", "BLOCKED")),
            element_fingerprint(entry("Rule_A", "BLOCKED")));
  const std::vector<std::pair<std::string, std::string>> different = {
      {"Rule_B", "BLOCKED"}, {"Rule_A", "WARNED"}, {"Rule_AB", "LOCKED"}};
  for (const auto& [rule, action] : different) {
    EXPECT_NE(element_fingerprint(entry("Rule_A", "BLOCKED")),
              element_fingerprint(entry(rule, action)));
  }
  EXPECT_NE(element_fingerprint({Checkbox{"x", true, {}}}),
            element_fingerprint({Checkbox{"x", false, {}}}));
  EXPECT_NE(element_fingerprint({PickList{.selected = scanner::Action::Warn}}),
            element_fingerprint({PickList{.selected = scanner::Action::Block}}));
  EXPECT_NE(element_fingerprint({Text{"ab", {}, {}}}), element_fingerprint({Space{}}));
}

}  // namespace
}  // namespace qm::gui
