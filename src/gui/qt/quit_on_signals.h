#pragma once

// SIGTERM and SIGINT end the program the way Ctrl+Q does: their handler only notes the
// signal, and the quit itself runs in the event loop's thread. A second one before the
// program has ended ends it at once (QuitSignals).

#include <QSocketNotifier>
#include <functional>
#include <memory>

#include "base/result.h"
#include "platform/quit_signals.h"

namespace qm::gui::qt {

class QuitOnSignals {
 public:
  // Catches both signals from now on; `on_quit` runs in the event loop once either has
  // arrived. Error: why they could not be caught (each then ends the program at once).
  static Result<std::unique_ptr<QuitOnSignals>> install(std::function<void()> on_quit);

  QuitOnSignals(std::unique_ptr<platform::QuitSignals> caught, std::function<void()> on_quit);
  QuitOnSignals(const QuitOnSignals&) = delete;
  QuitOnSignals& operator=(const QuitOnSignals&) = delete;

 private:
  std::unique_ptr<platform::QuitSignals> signals_;
  QSocketNotifier notifier_;  // after the pipe it watches, so it goes first
};

}  // namespace qm::gui::qt
