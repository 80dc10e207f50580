#pragma once

// The shell's own trace ("first frame", the monitor started without one, close requests,
// delivered events), off unless QT_LOGGING_RULES turns on "quillmark.shell.info": for
// tests and measurements only.

#include <QLoggingCategory>

namespace qm::gui::qt {

Q_DECLARE_LOGGING_CATEGORY(shell_log)

// Sends Qt's messages, this trace included, through the console writer: one whole line
// each on standard error.
void route_qt_messages_to_console();

}  // namespace qm::gui::qt
