#pragma once

// Why the window shell could not start. The process prints "Error: " and the debug text
// on standard error and ends with status 1.

#include <string>

namespace qm::gui {

enum class ShellErrorKind { ExecutorCreationFailed, WindowCreationFailed, GraphicsCreationFailed };

struct ShellError {
  ShellErrorKind kind;
  std::string cause;  // the failing layer's own description
};

// The kind's name and the cause as a quoted text in parentheses, e.g.
// WindowCreationFailed("cannot connect to the X display \":5\"").
std::string debug_text(const ShellError& error);

// Writes "Error: {debug text}" as one line on standard error; returns the exit status, 1.
int report_shell_error(const ShellError& error) noexcept;

}  // namespace qm::gui
