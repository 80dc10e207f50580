#include "gui/qt/window_guard.h"

#include <QCloseEvent>
#include <QKeyEvent>
#include <QScreen>

#include "gui/qt/shell_log.h"

namespace qm::gui::qt {

WindowGuard::WindowGuard(QWindow& window, std::function<void()> on_quit)
    : on_quit_(std::move(on_quit)) {
  window.installEventFilter(this);
}

bool WindowGuard::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::Close) {
    // Not accepted: the window stays and the program, with its monitor, goes on.
    event->ignore();
    qCInfo(shell_log, "close request ignored");
    return true;
  }
  // Seen before any item of the window, whichever has the keyboard focus.
  if (event->type() == QEvent::KeyPress &&
      static_cast<QKeyEvent*>(event)->matches(QKeySequence::Quit)) {
    on_quit_();
    return true;
  }
  return QObject::eventFilter(watched, event);
}

void centre_on_screen(QWindow& window) {
  const QScreen* screen = window.screen();
  if (screen == nullptr) return;
  // Halves rounded down on each side, unlike QRect::center, which rounds the far edge in.
  const QRect area = screen->availableGeometry();
  window.setPosition(area.x() + (area.width() - window.width()) / 2,
                     area.y() + (area.height() - window.height()) / 2);
}

}  // namespace qm::gui::qt
