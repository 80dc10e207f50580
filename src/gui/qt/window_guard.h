#pragma once

// The main window's shell rules: a close request leaves the window open and the program
// running, and Ctrl+Q (this desktop's Quit command) ends the program.

#include <QObject>
#include <QWindow>
#include <functional>

namespace qm::gui::qt {

class WindowGuard final : public QObject {
 public:
  // Watches `window`, which outlives the guard.
  WindowGuard(QWindow& window, std::function<void()> on_quit);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  std::function<void()> on_quit_;
};

// Puts `window` in the middle of its screen's available area.
void centre_on_screen(QWindow& window);

}  // namespace qm::gui::qt
