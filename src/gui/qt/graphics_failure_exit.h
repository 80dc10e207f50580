#pragma once

// A renderer that fails once the window exists ends the program: the window could never
// be drawn again.

#include <QQuickWindow>
#include <memory>

namespace qm::storage {
struct AuditStore;
}

namespace qm::gui::qt {

// From now on, a scene graph error of `window` prints "Error: GraphicsCreationFailed(…)"
// with Qt's message and ends the process with status 1, after the audit rows that
// `audit_store` lost and has not yet said (exit_now). Runs at once, in whichever thread
// Qt reports the error from.
void exit_on_graphics_failure(QQuickWindow& window,
                              std::shared_ptr<const storage::AuditStore> audit_store);

}  // namespace qm::gui::qt
