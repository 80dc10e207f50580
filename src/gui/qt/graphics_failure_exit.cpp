/*
 * Ties a window's scene graph error signal to a handler that reports a GraphicsCreationFailed
 * shell error and exits with status 1 through exit_now.
 */
#include "gui/qt/graphics_failure_exit.h"

#include <utility>

#include "gui/exit_now.h"
#include "gui/shell_error.h"

namespace qm::gui::qt {

void exit_on_graphics_failure(QQuickWindow& window,
                              std::shared_ptr<const storage::AuditStore> audit_store) {
  // The lambda holds its own share of the audit store, so the store lives as long as the
  // connection.
  QObject::connect(
      &window, &QQuickWindow::sceneGraphError, &window,
      [audit_store = std::move(audit_store)](QQuickWindow::SceneGraphError,
                                             const QString& message) {
        report_shell_error({ShellErrorKind::GraphicsCreationFailed, message.toStdString()});
        exit_now(audit_store.get(), 1);
      },
      Qt::DirectConnection);
}

}  // namespace qm::gui::qt
