#pragma once

// Everything that changes the dashboard after start-up arrives as a Message: the view's
// controls make them, and the monitor's incidents arrive as EventReceived.

#include <cstdint>
#include <string>
#include <variant>

#include "gui/tab.h"
#include "scanner/rule.h"
#include "storage/log_event.h"

namespace qm::gui {

struct EventReceived {
  storage::LogEvent event;
};
struct ClearLogs {};
struct TabSelected {
  Tab tab;
};
struct RuleChanged {
  std::uint64_t index;  // position in the rule list
  scanner::Action action;
};
struct ToggleAutoStart {
  bool on;
};
struct ToggleAI {
  bool on;
};

using Message =
    std::variant<EventReceived, ClearLogs, TabSelected, RuleChanged, ToggleAutoStart, ToggleAI>;

// One-line debug texts, e.g. RuleChanged(3, Block) or TabSelected(Settings).
std::string describe_message(const Message& message);
// LogEvent { timestamp: "…", rule_name: "…", action: "…", content_preview: "…" }
std::string describe_log_event(const storage::LogEvent& event);

// The callables the view hands to its checkboxes (given the state to take) and to a rule's
// action picker (given the chosen action).
Message toggle_ai_callback(bool on);
Message toggle_auto_start_callback(bool on);

struct RuleActionCallback {
  std::uint64_t index;
  Message operator()(scanner::Action action) const { return RuleChanged{index, action}; }
};

inline RuleActionCallback rule_action_callback(std::uint64_t index) { return {index}; }

}  // namespace qm::gui
