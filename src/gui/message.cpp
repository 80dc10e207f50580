#include "gui/message.h"

#include <fmt/format.h>

#include <string_view>

namespace qm::gui {
namespace {

// The quoted debug form of a text: quotes, backslashes and control characters escaped.
void append_quoted(std::string& out, std::string_view text) {
  out += '"';
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto byte = static_cast<unsigned char>(text[i]);
    switch (byte) {
      case '"':
        out += "\\\"";
        continue;
      case '\\':
        out += "\\\\";
        continue;
      case '\n':
        out += "\\n";
        continue;
      case '\r':
        out += "\\r";
        continue;
      case '\t':
        out += "\\t";
        continue;
      case '\0':
        out += "\\0";
        continue;
      default:
        break;
    }
    if (byte < 0x20 || byte == 0x7F) {
      out += fmt::format("\\u{{{:x}}}", byte);
    } else if (byte == 0xC2 && i + 1 < text.size() &&
               static_cast<unsigned char>(text[i + 1]) >= 0x80 &&
               static_cast<unsigned char>(text[i + 1]) <= 0x9F) {
      // U+0080..U+009F, the second block of control characters.
      out += fmt::format("\\u{{{:x}}}", static_cast<unsigned char>(text[++i]));
    } else {
      out += text[i];
    }
  }
  out += '"';
}

std::string_view flag_text(bool on) { return on ? "true" : "false"; }

struct Describe {
  std::string operator()(const EventReceived& m) const {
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

std::string describe_message(const Message& message) { return std::visit(Describe{}, message); }

std::string describe_log_event(const storage::LogEvent& event) {
  std::string out = "LogEvent { timestamp: ";
  append_quoted(out, event.timestamp);
  out += ", rule_name: ";
  append_quoted(out, event.rule_name);
  out += ", action: ";
  append_quoted(out, event.action);
  out += ", content_preview: ";
  append_quoted(out, event.content_preview);
  out += " }";
  return out;
}

Message toggle_ai_callback(bool on) { return ToggleAI{on}; }

Message toggle_auto_start_callback(bool on) { return ToggleAutoStart{on}; }

}  // namespace qm::gui
