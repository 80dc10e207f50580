/*
 * Turns a ShellError into its debug text, the kind's name with the quoted cause, and prints it on
 * standard error, returning exit status 1 even when the print fails.
 */
#include "gui/shell_error.h"

#include <fmt/format.h>

#include <string_view>

#include "base/console.h"
#include "base/debug_quote.h"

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
  // Reached only for a value outside the enumerators.
  return "ShellError";
}

}  // namespace

std::string debug_text(const ShellError& error) {
  return fmt::format("{}({})", kind_name(error.kind), debug_quoted(error.cause));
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
