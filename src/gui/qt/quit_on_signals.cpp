/*
 * Wraps platform::QuitSignals: a caught SIGTERM or SIGINT makes its descriptor readable, and a
 * QSocketNotifier turns that into a call of on_quit in the event loop.
 */
#include "gui/qt/quit_on_signals.h"

namespace qm::gui::qt {

Result<std::unique_ptr<QuitOnSignals>> QuitOnSignals::install(std::function<void()> on_quit) {
  auto caught = platform::QuitSignals::catch_signals();
  // When the signals cannot be caught, the error is handed back unchanged.
  if (!caught) return Unexpected{std::move(caught).error()};
  return std::make_unique<QuitOnSignals>(std::move(*caught), std::move(on_quit));
}

QuitOnSignals::QuitOnSignals(std::unique_ptr<platform::QuitSignals> caught,
                             std::function<void()> on_quit)
    : signals_(std::move(caught)), notifier_(signals_->readable_fd(), QSocketNotifier::Read) {
  QObject::connect(&notifier_, &QSocketNotifier::activated, &notifier_,
                   [on_quit = std::move(on_quit)] { on_quit(); });
}

}  // namespace qm::gui::qt
