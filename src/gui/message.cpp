/*
 * Formats Messages and log events as one-line debug text through a visitor with one overload per
 * variant alternative. It also supplies the callables that the view binds to its checkboxes.
 */
#include "gui/message.h"

#include <fmt/format.h>

#include <string_view>

#include "base/debug_quote.h"

namespace qm::gui {
namespace {

// Lowercase words, giving e.g. ToggleAI(true).
std::string_view flag_text(bool on) { return on ? "true" : "false"; }

struct Describe {
  std::string operator()(const EventReceived& m) const {
    // The event is spelled out field by field through describe_log_event.
    return "EventReceived(" + describe_log_event(m.event) + ")";
  }
  std::string operator()(const ClearLogs&) const { return "ClearLogs"; }
  std::string operator()(const TabSelected& m) const {
    return fmt::format("TabSelected({})", tab_name(m.tab));
  }
  std::string operator()(const RuleChanged& m) const {
    return fmt::format("RuleChanged({}, {})", m.index, scanner::action_name(m.action));
  }
  std::string operator()(const ToggleAutoStart& m) const {
    return fmt::format("ToggleAutoStart({})", flag_text(m.on));
  }
  std::string operator()(const ToggleAI& m) const {
    return fmt::format("ToggleAI({})", flag_text(m.on));
  }
};

}  // namespace

// Adding a Message alternative without a matching overload in Describe fails to compile here.
std::string describe_message(const Message& message) { return std::visit(Describe{}, message); }

std::string describe_log_event(const storage::LogEvent& event) {
  std::string out = "LogEvent { timestamp: ";
  out += debug_quoted(event.timestamp);
  out += ", rule_name: ";
  out += debug_quoted(event.rule_name);
  out += ", action: ";
  out += debug_quoted(event.action);
  out += ", content_preview: ";
  out += debug_quoted(event.content_preview);
  out += " }";
  return out;
}

// Passes the checkbox state on unchanged: checking gives ToggleAI{true}, unchecking
// ToggleAI{false}.
Message toggle_ai_callback(bool on) { return ToggleAI{on}; }

Message toggle_auto_start_callback(bool on) { return ToggleAutoStart{on}; }

}  // namespace qm::gui
