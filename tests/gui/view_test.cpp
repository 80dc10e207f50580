/*
 * Builds the element tree with view for a DashboardApp on each tab and walks it to check layout,
 * sizes, colours, texts and the messages that buttons, checkboxes and pick lists send. The helpers
 * assume a fixed shape: a root Container holding a Row whose first child is the sidebar Container
 * and whose second is the page frame Container wrapping the current page. Messages are compared
 * through describe_message text, and texts_of lists are compared in tree order.
 */
#include "gui/view.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "element_walk.h"
#include "gui/message.h"

namespace qm::gui {
namespace {

using scanner::Action;
using scanner::Rule;
using storage::LogEvent;
using testing::all_of;
using testing::find_text;
using testing::texts_of;

// Opaque white, expected wherever a text or badge colour is plain white.
constexpr Color kWhite{1, 1, 1, 1};

// Everything but the tab keeps its default: zero counts, no events, no rules.
DashboardApp app_on(Tab tab) {
  DashboardApp app;
  app.current_tab = tab;
  return app;
}

// std::get throws bad_variant_access when the node is another kind, so a changed layout fails the
// test instead of reading the wrong node.
const Container& root_container(const Element& root) { return std::get<Container>(root.node); }

const Row& root_row(const Element& root) {
  return std::get<Row>(root_container(root).content->node);
}

const Container& sidebar_of(const Element& root) {
  return std::get<Container>(root_row(root).children.at(0).node);
}

// The page inside the page frame.
const Element& page_of(const Element& root) {
  // children.at(1) is the page frame; its single content element is the page itself.
  return *std::get<Container>(root_row(root).children.at(1).node).content;
}

// The container whose texts are exactly `texts`, in order.
const Container* container_with_texts(const Element& root, const std::vector<std::string>& texts) {
  const Container* found = nullptr;
  testing::walk(root, [&](const Element& e) {
    // Only the first match in walk order is kept; once found is set, later containers are skipped.
    if (const auto* c = std::get_if<Container>(&e.node); c && !found && texts_of(e) == texts) {
      found = c;
    }
  });
  return found;
}

TEST(View, RootPaintsTheGradientBehindSidebarAndPageFrame) {
  const Element root = view(app_on(Tab::Dashboard));
  const Container& container = root_container(root);
  EXPECT_EQ(container.width, Length::fill());
  EXPECT_EQ(container.height, Length::fill());
  ASSERT_TRUE(container.appearance && container.appearance->background);
  const auto& gradient = std::get<LinearGradient>(*container.appearance->background);
  // Float angle, so it is compared within 1e-4 rather than exactly.
  EXPECT_NEAR(gradient.angle, 1.5708f, 1e-4f);
  EXPECT_EQ(gradient.stops, (std::vector<GradientStop>{{0.0f, {0.1f, 0.05f, 0.2f, 1}},
                                                       {1.0f, {0.05f, 0.05f, 0.1f, 1}}}));
  // With no border and no radius the gradient covers the whole window edge to edge.
  EXPECT_EQ(container.appearance->border_width, 0);
  EXPECT_EQ(container.appearance->radius, 0);

  const Container& sidebar = sidebar_of(root);
  EXPECT_EQ(sidebar.width, Length::px(220));
  EXPECT_EQ(sidebar.height, Length::fill());
  ASSERT_TRUE(sidebar.appearance);
  EXPECT_EQ(std::get<Color>(*sidebar.appearance->background), (Color{0, 0, 0, 0.4f}));
  EXPECT_EQ(sidebar.appearance->border_width, 1);
  EXPECT_EQ(sidebar.appearance->border_color, (Color{1, 1, 1, 0.05f}));

  // The frame has padding 30 and no appearance of its own, so the gradient shows through around
  // the page.
  const Container& frame = std::get<Container>(root_row(root).children.at(1).node);
  EXPECT_EQ(frame.width, Length::fill());
  EXPECT_EQ(frame.height, Length::fill());
  EXPECT_EQ(frame.padding, 30);
  EXPECT_FALSE(frame.appearance);
}

TEST(View, SidebarTextsSizesAndColours) {
  const Element root = view(app_on(Tab::Dashboard));
  const Element& column = *sidebar_of(root).content;
  // Order: logo, title, subtitle, then an icon and label pair for each of the three tabs, then the
  // version text.
  EXPECT_EQ(texts_of(column),
            (std::vector<std::string>{"🛡️", "Quillmark", "Cobaltine Core", "📊", "Dashboard",
                                      "📝", "Activity Log", "⚙️", "Settings", "v2.1.0-RC"}));
  struct Case {
    std::string content;
    float size;
    // An empty colour means the text sets none of its own.
    std::optional<Color> color;
  };
  const std::vector<Case> cases = {
      {"🛡️", 36, std::nullopt},
      {"Quillmark", 18, kWhite},
      {"Cobaltine Core", 10, Color{0.5f, 0.5f, 0.6f, 1}},
      {"📊", 18, std::nullopt},
      {"Activity Log", 14, std::nullopt},
      {"v2.1.0-RC", 10, Color{0.3f, 0.3f, 0.4f, 1}},
  };
  for (const Case& c : cases) {
    const Text* text = find_text(column, c.content);
    ASSERT_NE(text, nullptr) << c.content;
    EXPECT_EQ(text->size, c.size) << c.content;
    EXPECT_EQ(text->color, c.color) << c.content;
  }
}

TEST(View, OnlyTheCurrentTabIsFramed) {
  for (const Tab current : {Tab::Dashboard, Tab::Logs, Tab::Settings}) {
    const Element root = view(app_on(current));
    int framed = 0;
    int frames = 0;
    testing::walk(*sidebar_of(root).content, [&](const Element& e) {
      const auto* frame = std::get_if<Container>(&e.node);
      // Navigation frames are the containers with radius 8; every other container in the sidebar
      // is skipped.
      if (!frame || !frame->appearance || frame->appearance->radius != 8) return;
      ++frames;
      EXPECT_EQ(frame->width, Length::fill());
      EXPECT_EQ(frame->padding, 4);
      const Button& button = std::get<Button>(frame->content->node);
      EXPECT_EQ(button.width, Length::fill());
      EXPECT_EQ(button.padding, 12);
      ASSERT_TRUE(button.on_press);
      // A frame counts as current when its button sends the same TabSelected as the current tab,
      // compared as describe_message text.
      const bool is_current =
          describe_message(*button.on_press) == describe_message(TabSelected{current});
      const Appearance& look = *frame->appearance;
      // The current tab gets a faint white background and white text; the others get a transparent
      // background and grey text.
      const Color background = is_current ? Color{1, 1, 1, 0.1f} : Color{0, 0, 0, 0};
      const Color text = is_current ? kWhite : Color{0.7f, 0.7f, 0.7f, 1};
      EXPECT_EQ(std::get<Color>(*look.background), background);
      EXPECT_EQ(look.text_color, text);
      framed += is_current ? 1 : 0;
    });
    // For each tab there are three navigation frames, exactly one of them highlighted.
    EXPECT_EQ(frames, 3);
    EXPECT_EQ(framed, 1) << tab_name(current);
  }
}

TEST(View, NavigationButtonsSelectTheirTabs) {
  const Element root = view(app_on(Tab::Dashboard));
  std::vector<std::string> sent;
  // The sidebar holds only the three navigation buttons, in Dashboard, Logs, Settings order.
  for (const Button* button : all_of<Button>(*sidebar_of(root).content)) {
    sent.push_back(describe_message(*button->on_press));
  }
  EXPECT_EQ(sent, (std::vector<std::string>{"TabSelected(Dashboard)", "TabSelected(Logs)",
                                            "TabSelected(Settings)"}));
}

TEST(View, StatusCardFollowsThreatCount) {
  struct Case {
    std::uint64_t threats;
    std::string status;
    Color colour;
  };
  // Zero threats shows green "System Secure"; any count above zero, 1 or 7 alike, shows red
  // "Threats Detected".
  const std::vector<Case> cases = {{0, "System Secure", {0.3f, 0.9f, 0.5f, 1}},
                                   {1, "Threats Detected", {1.0f, 0.3f, 0.3f, 1}},
                                   {7, "Threats Detected", {1.0f, 0.3f, 0.3f, 1}}};
  for (const Case& c : cases) {
    DashboardApp app = app_on(Tab::Dashboard);
    app.threats_blocked = c.threats;
    const Element root = view(app);
    const Container* card = nullptr;
    testing::walk(page_of(root), [&](const Element& e) {
      const auto* box = std::get_if<Container>(&e.node);
      // The status card is picked out by radius 125 on its 250 px square; if several matched, the
      // last in walk order would win.
      if (box && box->appearance && box->appearance->radius == 125) card = box;
    });
    ASSERT_NE(card, nullptr);
    EXPECT_EQ(card->width, Length::px(250));
    EXPECT_EQ(card->height, Length::px(250));
    EXPECT_EQ(card->align_x, Align::Center);
    EXPECT_EQ(card->align_y, Align::Center);
    // Only the border colour follows the count; the background stays faint white.
    EXPECT_EQ(card->appearance->border_color, c.colour);
    EXPECT_EQ(card->appearance->border_width, 2);
    EXPECT_EQ(std::get<Color>(*card->appearance->background), (Color{1, 1, 1, 0.05f}));
    const Text* status = find_text(page_of(root), c.status);
    ASSERT_NE(status, nullptr);
    EXPECT_EQ(status->size, 28);
    EXPECT_EQ(status->color, kWhite);
  }
}

TEST(View, DashboardShowsCountsInStatCards) {
  DashboardApp app = app_on(Tab::Dashboard);
  app.total_scans = 12345;
  app.threats_blocked = 3;
  const Element root = view(app);
  // Page text order: heading, the status card's title, status, monitoring line and AI line, then
  // each stat card with value before label.
  EXPECT_EQ(texts_of(page_of(root)),
            (std::vector<std::string>{"Dashboard", "Scan Status", "Threats Detected",
                                      "Real-time Monitoring Active", "🧠 AI Brain: IDLE", "12345",
                                      "Total Scans", "3", "Threats Blocked"}));
  // Found by its exact texts, so the value and its label must be the only texts inside that card.
  const Container* total = container_with_texts(page_of(root), {"12345", "Total Scans"});
  ASSERT_NE(total, nullptr);
  EXPECT_EQ(total->width, Length::fill());
  EXPECT_EQ(total->padding, 20);
  EXPECT_EQ(total->appearance->radius, 12);
  const Text* value = find_text(page_of(root), "12345");
  EXPECT_EQ(value->size, 32);
  EXPECT_EQ(value->color, kWhite);
  EXPECT_EQ(find_text(page_of(root), "Total Scans")->color, (Color{0.6f, 0.6f, 0.6f, 1}));
  EXPECT_NE(container_with_texts(page_of(root), {"3", "Threats Blocked"}), nullptr);
}

TEST(View, AiSwitchShowsInStatusCardAndCheckboxTogether) {
  struct Case {
    bool on;
    std::string line;
    Color colour;
  };
  for (const Case& c : std::vector<Case>{{true, "🧠 AI Brain: ACTIVE", {0.5f, 0.8f, 1.0f, 1}},
                                         {false, "🧠 AI Brain: IDLE", {0.4f, 0.4f, 0.4f, 1}}}) {
    DashboardApp app = app_on(Tab::Dashboard);
    app.ai_enabled = c.on;
    const Element dashboard = view(app);
    const Text* line = find_text(page_of(dashboard), c.line);
    ASSERT_NE(line, nullptr);
    EXPECT_EQ(line->size, 10);
    EXPECT_EQ(line->color, c.colour);
    app.current_tab = Tab::Settings;
    const Element settings = view(app);
    // The second checkbox on Settings is the AI switch and reads the same ai_enabled flag as the
    // dashboard line.
    EXPECT_EQ(all_of<Checkbox>(page_of(settings)).at(1)->checked, c.on);
  }
}

TEST(View, ActivityEntriesWithBadgeColoursNewestFirst) {
  DashboardApp app = app_on(Tab::Logs);
  // Only actions containing BLOCKED get a red badge ("NOT BLOCKED!" shows it is a substring test);
  // REDACTED stays grey, although update counts it as a threat.
  const std::vector<std::pair<std::string, Color>> badges = {
      {"BLOCKED", {1.0f, 0.3f, 0.3f, 1}},
      {"WARNED", {0.5f, 0.5f, 0.5f, 1}},
      {"REDACTED", {0.5f, 0.5f, 0.5f, 1}},
      {"FORMATTED", {0.5f, 0.5f, 0.5f, 1}},
      {"NOT BLOCKED!", {1.0f, 0.3f, 0.3f, 1}}};
  // Events are stored in order 0..4, with times "10:00:00" to "10:00:04".
  for (std::size_t i = 0; i < badges.size(); ++i) {
    app.log_events.push_back(LogEvent{"10:00:0" + std::to_string(i), "Rule_" + std::to_string(i),
                                      badges[i].first, "preview " + std::to_string(i)});
  }
  const Element root = view(app);
  const auto& page = std::get<Column>(page_of(root).node);
  EXPECT_EQ(page.spacing, 20);
  const auto& scroll = std::get<Scrollable>(page.children.at(1).node);
  const auto& entries = std::get<Column>(scroll.content->node);
  EXPECT_EQ(entries.spacing, 10);
  // view keeps the stored order, so child i shows log_events[i]; newest-first comes from update
  // putting new events at the front.
  ASSERT_EQ(entries.children.size(), badges.size());
  for (std::size_t i = 0; i < badges.size(); ++i) {
    const Element& entry = entries.children[i];
    // Each entry reads badge, rule name, preview, time.
    EXPECT_EQ(texts_of(entry), (std::vector<std::string>{
                                   badges[i].first, "Rule_" + std::to_string(i),
                                   "preview " + std::to_string(i), "10:00:0" + std::to_string(i)}));
    const auto& card = std::get<Container>(entry.node);
    EXPECT_EQ(card.padding, 15);
    const auto& row = std::get<Row>(card.content->node);
    EXPECT_EQ(row.align_y, Align::Center);
    const auto& badge = std::get<Container>(row.children.at(0).node);
    EXPECT_EQ(badge.padding, 6);
    EXPECT_EQ(std::get<Color>(*badge.appearance->background), badges[i].second) << badges[i].first;
    EXPECT_EQ(badge.appearance->text_color, kWhite);
    EXPECT_EQ(badge.appearance->radius, 4);
    EXPECT_EQ(std::get<Text>(badge.content->node).size, 10);
    // A fill Space at position 3 pushes the time text at position 4 to the end of the row.
    EXPECT_EQ(std::get<Space>(row.children.at(3).node).width, Length::fill());
    EXPECT_EQ(std::get<Text>(row.children.at(4).node).color, (Color{0.4f, 0.4f, 0.4f, 1}));
  }
}

TEST(View, EmptyActivityLogShowsHeaderAndEmptyScrollArea) {
  const Element root = view(app_on(Tab::Logs));
  // With no events only the heading and the Clear button label remain.
  EXPECT_EQ(texts_of(page_of(root)), (std::vector<std::string>{"Activity Log", "Clear"}));
  const auto buttons = all_of<Button>(page_of(root));
  ASSERT_EQ(buttons.size(), 1u);
  EXPECT_EQ(buttons[0]->padding, 5);
  EXPECT_EQ(describe_message(*buttons[0]->on_press), "ClearLogs");
  const auto scrolls = all_of<Scrollable>(page_of(root));
  ASSERT_EQ(scrolls.size(), 1u);
  // The scroll area is still present, holding an empty column.
  EXPECT_TRUE(std::get<Column>(scrolls[0]->content->node).children.empty());
}

TEST(View, SettingsSwitchesSendTheirToggles) {
  DashboardApp app = app_on(Tab::Settings);
  app.auto_start = true;
  const Element root = view(app);
  const auto boxes = all_of<Checkbox>(page_of(root));
  // Exactly two checkboxes: auto-start first, AI second.
  ASSERT_EQ(boxes.size(), 2u);
  EXPECT_EQ(boxes[0]->label, "🚀 Launch Quillmark on Startup");
  EXPECT_TRUE(boxes[0]->checked);
  // on_toggle builds its message from the checked value it is handed.
  EXPECT_EQ(describe_message(boxes[0]->on_toggle(false)), "ToggleAutoStart(false)");
  EXPECT_EQ(boxes[1]->label, "🧠 Enable Sagelight Intent Analysis (Experimental)");
  EXPECT_FALSE(boxes[1]->checked);
  EXPECT_EQ(describe_message(boxes[1]->on_toggle(true)), "ToggleAI(true)");
  // With no rules the settings page has only its heading and hint texts.
  EXPECT_EQ(texts_of(page_of(root)),
            (std::vector<std::string>{"Rule Configuration",
                                      "Adjust security levels and system preferences below."}));
}

TEST(View, RuleCardsOfferFourActionsAndShowTheStoredOne) {
  DashboardApp app = app_on(Tab::Settings);
  // 48 rules; Rule_0 gets risk score 95, every other rule i gets score i.
  for (std::uint8_t i = 0; i < 48; ++i) {
    app.rules.push_back(Rule{"Rule_" + std::to_string(i), "x", Action::Warn,
                             static_cast<std::uint8_t>(i == 0 ? 95 : i)});
  }
  // PasteWithMatch is not among the four offered options, yet the picker still shows it as the
  // selection.
  app.rules[5].action = Action::PasteWithMatch;
  app.rules[6].action = Action::Ignore;
  const Element root = view(app);
  const auto pickers = all_of<PickList>(page_of(root));
  ASSERT_EQ(pickers.size(), 48u);
  const std::vector<Action> offered = {Action::Block, Action::Redact, Action::Warn, Action::Ignore};
  for (std::size_t i = 0; i < pickers.size(); ++i) {
    EXPECT_EQ(pickers[i]->options, offered);
    EXPECT_EQ(pickers[i]->selected, app.rules[i].action);
    EXPECT_EQ(pickers[i]->width, Length::px(150));
    EXPECT_EQ(pickers[i]->padding, 8);
    // Each picker's message carries its own position, so picker i changes rule i.
    EXPECT_EQ(describe_message(pickers[i]->on_select(Action::Redact)),
              "RuleChanged(" + std::to_string(i) + ", Redact)");
  }
  EXPECT_EQ(pickers[5]->selected, Action::PasteWithMatch);
  EXPECT_EQ(describe_message(pickers[5]->on_select(Action::Warn)), "RuleChanged(5, Warn)");

  const Text* risk = find_text(page_of(root), "Risk Score: 95");
  ASSERT_NE(risk, nullptr);
  EXPECT_EQ(risk->size, 12);
  EXPECT_EQ(risk->color, (Color{0.5f, 0.5f, 0.6f, 1}));
  const Container* card = container_with_texts(page_of(root), {"Rule_0", "Risk Score: 95"});
  ASSERT_NE(card, nullptr);
  EXPECT_EQ(card->padding, 15);
  const auto& row = std::get<Row>(card->content->node);
  EXPECT_EQ(row.align_y, Align::Center);
  // The name and score column takes 2 portions and the picker box 1, splitting the row roughly two
  // thirds to one third.
  EXPECT_EQ(std::get<Column>(row.children.at(0).node).width, Length::portion(2));
  const auto& picker_box = std::get<Container>(row.children.at(1).node);
  EXPECT_EQ(picker_box.width, Length::portion(1));
  EXPECT_EQ(picker_box.align_x, Align::End);
  EXPECT_EQ(find_text(page_of(root), "Rule_0")->size, 16);
}

// Texts from data are drawn exactly as they are, whatever they hold; only the program's own
// texts are fixed labels, which may draw their emoji from the colour emoji font.
TEST(View, OnlyTheProgramsOwnTextsAreFixedLabels) {
  // Data with doubled spaces, a newline, angle-bracket tags and raw non-ASCII bytes, put in front
  // of every data field.
  const std::string odd = "a  b\n<i>\xE2\x9A\x99\xEF\xB8\x8F</i> <\xEF\xB8\x8F ";
  DashboardApp app;
  app.total_scans = 12345;
  app.threats_blocked = 3;
  app.log_events.push_back(LogEvent{odd + "time", odd + "rule", odd + "BLOCKED", odd + "preview"});
  app.rules.push_back(Rule{odd + "name", "x", Action::Warn, 7});
  // Every text that comes from data; the counts and the risk line count as data because they are
  // built from numbers.
  const std::set<std::string> data = {
      "12345",         "3",          odd + "time",   odd + "rule", odd + "BLOCKED",
      odd + "preview", odd + "name", "Risk Score: 7"};
  std::set<std::string> seen;
  for (const Tab tab : {Tab::Dashboard, Tab::Logs, Tab::Settings}) {
    app.current_tab = tab;
    const Element root = view(app);
    for (const Text* text : all_of<Text>(root)) {
      // Any text not in the data set is the program's own and must be a fixed label.
      const bool from_data = data.contains(text->content);
      EXPECT_EQ(text->fixed_label, !from_data) << text->content;
      if (from_data) seen.insert(text->content);
    }
  }
  // Every data text must show up on at least one of the three tabs.
  EXPECT_EQ(seen, data);
  // The app is on Settings after the loop; a program text made of bytes that also appear inside
  // odd stays a fixed label, so origin decides, not content.
  EXPECT_TRUE(find_text(view(app), "\xE2\x9A\x99\xEF\xB8\x8F")->fixed_label);
}

TEST(View, UnknownTabShowsSettings) {
  // A Tab value outside the three named ones falls back to the Settings page.
  const Element root = view(app_on(static_cast<Tab>(7)));
  EXPECT_EQ(texts_of(page_of(root)).at(0), "Rule Configuration");
}

}  // namespace
}  // namespace qm::gui
