/*
 * Defines the shell trace category, whose messages below warning level are off unless turned on,
 * and a handler that writes each Qt message, formatted by Qt's message pattern, as one line on
 * standard error.
 */
#include "gui/qt/shell_log.h"

#include "base/console.h"

namespace qm::gui::qt {

Q_LOGGING_CATEGORY(shell_log, "quillmark.shell", QtWarningMsg)

namespace {

void write_qt_message(QtMsgType type, const QMessageLogContext& context, const QString& message) {
  console::write_line(console::Stream::Err,
                      qFormatLogMessage(type, context, message).toStdString());
}

}  // namespace

void route_qt_messages_to_console() { qInstallMessageHandler(write_qt_message); }

}  // namespace qm::gui::qt
