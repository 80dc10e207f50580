#include "gui/shell_error.h"

#include <fmt/format.h>

#include <string_view>

#include "base/console.h"

namespace qm::gui {
namespace {

std::string_view kind_name(ShellErrorKind kind) {
  switch (kind) {
    case ShellErrorKind::ExecutorCreationFailed:
      return "ExecutorCreationFailed";
    case ShellErrorKind::WindowCreationFailed:
      return "WindowCreationFailed";
    case ShellErrorKind::GraphicsCreationFailed:
      return "GraphicsCreationFailed";
  }
  return "ShellError";
}

// A quoted text with its quotes, backslashes and control characters escaped, so the line
// stays one line whatever the cause says.
std::string quoted(std::string_view text) {
  std::string out = "\"";
  for (const char c : text) {
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      default:
        if (static_cast<unsigned char>(c) < 0x20) {
          out += fmt::format("\\u{{{:x}}}", static_cast<unsigned>(c));
        } else {
          out += c;
        }
    }
  }
  out += '"';
  return out;
}

}  // namespace

std::string debug_text(const ShellError& error) {
  return fmt::format("{}({})", kind_name(error.kind), quoted(error.cause));
}

int report_shell_error(const ShellError& error) noexcept {
  try {
    console::err("Error: {}", debug_text(error));
  } catch (...) {
    // Only formatting can throw here; the status stays 1 without the line.
  }
  return 1;
}

}  // namespace qm::gui
