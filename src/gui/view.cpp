/*
 * Builds the dashboard's element tree afresh from the DashboardApp state on each call of view: a
 * fixed-width sidebar with one navigation button per tab beside a padded frame holding the page of
 * the current tab. Pages are composed from small builders for texts, spaces, cards and rows, and
 * the interactive parts carry the Message they send: ClearLogs, TabSelected, or the callbacks for
 * the checkboxes and rule pickers. Data texts and the program's own fixed texts go through
 * separate helpers, the latter marked by the Text's fourth field.
 */
#include "gui/view.h"

#include <fmt/format.h>

#include <utility>

#include "gui/styles.h"

namespace qm::gui {
namespace {

using scanner::Action;

constexpr Color kWhite{1, 1, 1, 1};
constexpr Color kAlert{1.0f, 0.3f, 0.3f, 1};

// A text that comes from data (names, previews, times, numbers).
Element text(std::string content, float size, std::optional<Color> color = std::nullopt) {
  return {Text{std::move(content), size, color}};
}

// One of the program's own fixed texts.
Element fixed_text(std::string_view content, std::optional<float> size,
                   std::optional<Color> color = std::nullopt) {
  return {Text{std::string(content), size, color, true}};
}

// A space with the given length on one axis that shrinks on the other.
Element vertical_space(Length height) { return {Space{Length::shrink(), height}}; }
Element horizontal_space(Length width) { return {Space{width, Length::shrink()}}; }

// Single children are held through unique_ptr; this moves the element onto the heap.
std::unique_ptr<Element> boxed(Element element) {
  return std::make_unique<Element>(std::move(element));
}

// Builds Children from any number of elements in argument order, forwarding each so that
// temporaries are moved in rather than copied.
template <class... Elements>
Children children(Elements&&... elements) {
  Children list;
  list.reserve(sizeof...(elements));
  (list.push_back(std::forward<Elements>(elements)), ...);
  return list;
}

// The fill-height space between the last nav button and the version pushes the version label to
// the bottom of the sidebar, which fills the window's height at 220 pixels wide.
Element sidebar(Tab current_tab) {
  const Theme th = theme();
  Column header{
      .children = children(fixed_text("🛡️", 36), vertical_space(Length::px(10)),
                           fixed_text("Quillmark", 18, kWhite),
                           fixed_text("Cobaltine Core", 10, Color{0.5f, 0.5f, 0.6f, 1})),
      .padding = 20,
      .align_x = Align::Center,
  };
  Container version{
      .content = boxed(fixed_text("v2.1.0-RC", 10, Color{0.3f, 0.3f, 0.4f, 1})),
      .padding = 20,
  };
  Column column{.children = children(Element{std::move(header)}, vertical_space(Length::px(40)),
                                     nav_button("Dashboard", Tab::Dashboard, "📊", current_tab),
                                     nav_button("Activity Log", Tab::Logs, "📝", current_tab),
                                     nav_button("Settings", Tab::Settings, "⚙️", current_tab),
                                     vertical_space(Length::fill()), Element{std::move(version)})};
  return {Container{.content = boxed({std::move(column)}),
                    .width = Length::px(220),
                    .height = Length::fill(),
                    .appearance = sidebar_style(th)}};
}

Element status_card(const DashboardApp& app) {
  // Secure only while no event has been counted as blocked or redacted; one such event turns the
  // text and border red, and ClearLogs does not reset the count.
  const bool secure = app.threats_blocked == 0;
  const Color status = secure ? Color{0.3f, 0.9f, 0.5f, 1} : kAlert;
  Element ai = app.ai_enabled ? fixed_text("🧠 AI Brain: ACTIVE", 10, Color{0.5f, 0.8f, 1.0f, 1})
                              : fixed_text("🧠 AI Brain: IDLE", 10, Color{0.4f, 0.4f, 0.4f, 1});
  Column column{
      .children = children(
          fixed_text("Scan Status", 14, Color{0.7f, 0.7f, 0.7f, 1}), vertical_space(Length::px(10)),
          fixed_text(secure ? "System Secure" : "Threats Detected", 28, kWhite),
          vertical_space(Length::px(5)),
          fixed_text("Real-time Monitoring Active", 12, Color{0.5f, 0.5f, 0.6f, 1}),
          vertical_space(Length::px(10)),
          Element{Container{.content = boxed(std::move(ai)), .padding = 5}}),
      .align_x = Align::Center,
  };
  return {Container{.content = boxed({std::move(column)}),
                    .width = Length::px(250),
                    .height = Length::px(250),
                    .align_x = Align::Center,
                    .align_y = Align::Center,
                    .appearance = status_circle_style(theme(), status)}};
}

// The stat cards stack in a column beside the status card, aligned to the top, with the counters
// formatted as decimal text.
Element dashboard_page(const DashboardApp& app) {
  Column stats{
      .children = children(stat_card("Total Scans", fmt::format("{}", app.total_scans)),
                           stat_card("Threats Blocked", fmt::format("{}", app.threats_blocked))),
      .spacing = 20};
  Row body{.children = children(status_card(app), horizontal_space(Length::px(40)),
                                Element{std::move(stats)}),
           .align_y = Align::Start};
  return {
      Column{.children = children(fixed_text("Dashboard", 32, kWhite), Element{std::move(body)}),
             .spacing = 40}};
}

Element log_entry(const storage::LogEvent& event) {
  // Only BLOCKED gets the alert badge colour; REDACTED events, though update counts them as
  // threats, get grey.
  const bool blocked = event.action.find("BLOCKED") != std::string::npos;
  const Color badge_colour = blocked ? kAlert : Color{0.5f, 0.5f, 0.5f, 1};
  Container badge{.content = boxed(text(event.action, 10)),
                  .padding = 6,
                  .appearance = badge_style(theme(), badge_colour)};
  Column described{.children =
                       children(text(event.rule_name, 14, kWhite),
                                text(event.content_preview, 12, Color{0.6f, 0.6f, 0.6f, 1}))};
  // The fill space pushes the timestamp to the right edge of the card.
  Row row{.children = children(Element{std::move(badge)}, horizontal_space(Length::px(15)),
                               Element{std::move(described)}, horizontal_space(Length::fill()),
                               text(event.timestamp, 12, Color{0.4f, 0.4f, 0.4f, 1})),
          .align_y = Align::Center};
  return {Container{
      .content = boxed({std::move(row)}), .padding = 15, .appearance = card_style(theme())}};
}

// The Clear button's text is given no font size, unlike the page's other fixed texts.
Element logs_page(const DashboardApp& app) {
  Row header{.children =
                 children(fixed_text("Activity Log", 32, kWhite), horizontal_space(Length::fill()),
                          Element{Button{.content = boxed(fixed_text("Clear", std::nullopt)),
                                         .padding = 5,
                                         .on_press = Message{ClearLogs{}}}})};
  // Entries follow the list's order, which update keeps newest first, and scroll within the page.
  Column entries{.spacing = 10};
  entries.children.reserve(app.log_events.size());
  for (const storage::LogEvent& event : app.log_events)
    entries.children.push_back(log_entry(event));
  return {Column{.children = children(Element{std::move(header)},
                                      Element{Scrollable{.content = boxed({std::move(entries)})}}),
                 .spacing = 20}};
}

// on_toggle turns the new checked state into the message to send.
Element checkbox_panel(std::string label, bool checked, Message (*on_toggle)(bool)) {
  return {Container{.content = boxed({Checkbox{std::move(label), checked, on_toggle}}),
                    .padding = 20,
                    .appearance = card_style(theme())}};
}

// The name column takes two portions and the picker box one, so in a row 600 wide they get 400 and
// 200; the 150-pixel picker sits at the box's end.
Element rule_card(std::uint64_t index, const scanner::Rule& rule) {
  Column described{.children = children(text(rule.name, 16, kWhite),
                                        text(fmt::format("Risk Score: {}", rule.risk_score), 12,
                                             Color{0.5f, 0.5f, 0.6f, 1})),
                   .width = Length::portion(2)};
  // The options list fixes the order in the picker, and the callback is built for this rule's
  // index.
  PickList picker{.options = {Action::Block, Action::Redact, Action::Warn, Action::Ignore},
                  .selected = rule.action,
                  .width = Length::px(150),
                  .padding = 8,
                  .on_select = rule_action_callback(index)};
  Container picker_box{
      .content = boxed({std::move(picker)}), .width = Length::portion(1), .align_x = Align::End};
  Row row{.children = children(Element{std::move(described)}, Element{std::move(picker_box)}),
          .align_y = Align::Center};
  return {Container{
      .content = boxed({std::move(row)}), .padding = 15, .appearance = card_style(theme())}};
}

// Cards are indexed by position in app.rules, which update refreshes from the engine when the tab
// opens; RuleChanged uses the same index.
Element settings_page(const DashboardApp& app) {
  Column cards{.spacing = 10};
  cards.children.reserve(app.rules.size());
  for (std::size_t i = 0; i < app.rules.size(); ++i)
    cards.children.push_back(rule_card(i, app.rules[i]));
  return {Column{
      .children = children(fixed_text("Rule Configuration", 32, kWhite),
                           fixed_text("Adjust security levels and system preferences below.", 14,
                                      Color{0.6f, 0.6f, 0.6f, 1}),
                           checkbox_panel("🚀 Launch Quillmark on Startup", app.auto_start,
                                          toggle_auto_start_callback),
                           checkbox_panel("🧠 Enable Sagelight Intent Analysis (Experimental)",
                                          app.ai_enabled, toggle_ai_callback),
                           vertical_space(Length::px(10)),
                           Element{Scrollable{.content = boxed({std::move(cards)})}}),
      .spacing = 20}};
}

// Settings is also what a tab value outside the enumerators gets, as in tab_name.
Element page(const DashboardApp& app) {
  switch (app.current_tab) {
    case Tab::Dashboard:
      return dashboard_page(app);
    case Tab::Logs:
      return logs_page(app);
    case Tab::Settings:
      break;
  }
  return settings_page(app);
}

}  // namespace

// The current tab's button gets a faint white background and white text, any other a transparent
// background and grey text. The button fills the sidebar width inside 4 pixels of container
// padding and sends TabSelected for its tab.
Element nav_button(std::string_view label, Tab tab, std::string_view icon, Tab current_tab) {
  const bool current = tab == current_tab;
  const Color background = current ? Color{1, 1, 1, 0.1f} : Color{0, 0, 0, 0};
  const Color text_colour = current ? kWhite : Color{0.7f, 0.7f, 0.7f, 1};
  Row content{.children = children(fixed_text(icon, 18), horizontal_space(Length::px(10)),
                                   fixed_text(label, 14))};
  Button button{.content = boxed({std::move(content)}),
                .width = Length::fill(),
                .padding = 12,
                .on_press = Message{TabSelected{tab}}};
  return {Container{.content = boxed({std::move(button)}),
                    .width = Length::fill(),
                    .padding = 4,
                    .appearance = nav_button_style(theme(), background, text_colour)}};
}

// The value comes first in large type with the label below, and the card fills its column's width.
Element stat_card(std::string_view label, std::string value) {
  Column column{.children = children(text(std::move(value), 32, kWhite),
                                     fixed_text(label, 12, Color{0.6f, 0.6f, 0.6f, 1}))};
  return {Container{.content = boxed({std::move(column)}),
                    .width = Length::fill(),
                    .padding = 20,
                    .appearance = card_style(theme())}};
}

// The root fills the window with the background gradient; the frame beside the sidebar fills the
// rest and pads the page by 30.
Element view(const DashboardApp& app) {
  Container frame{.content = boxed(page(app)),
                  .width = Length::fill(),
                  .height = Length::fill(),
                  .padding = 30};
  Row row{.children = children(sidebar(app.current_tab), Element{std::move(frame)})};
  return {Container{.content = boxed({std::move(row)}),
                    .width = Length::fill(),
                    .height = Length::fill(),
                    .appearance = background_style(theme())}};
}

}  // namespace qm::gui
