// Quillmark's entry: the window layer, the executor the monitor runs on, start-up, then the
// dashboard window until the program is quit.

#include <QApplication>
#include <QMetaObject>
#include <QQuickWindow>
#include <cstdlib>
#include <functional>
#include <memory>
#include <system_error>

#include "base/console.h"
#include "gui/create_app.h"
#include "gui/exit_now.h"
#include "gui/monitor_subscription.h"
#include "gui/qt/dashboard_window.h"
#include "gui/qt/graphics_backend.h"
#include "gui/qt/graphics_failure_exit.h"
#include "gui/qt/monitor_connection.h"
#include "gui/qt/quit_on_signals.h"
#include "gui/qt/shell_log.h"
#include "gui/qt/tray_icon.h"
#include "gui/qt/window_guard.h"
#include "gui/shell_error.h"
#include "monitor/executor.h"
#include "platform/display.h"
#include "platform/login_items.h"
#include "platform/process_memory.h"
#include "storage/audit_passphrase.h"
#include "storage/audit_store.h"

namespace {

using qm::gui::report_shell_error;
using qm::gui::ShellErrorKind;

// Qt ends the process inside QApplication when its X11 plugin finds no display; look first.
qm::Status<> check_window_layer() {
  const QString platform = qEnvironmentVariable("QT_QPA_PLATFORM");
  if (!platform.isEmpty() && !platform.startsWith(QStringLiteral("xcb"))) return qm::Ok{};
  return qm::platform::check_display();
}

qm::Result<std::unique_ptr<qm::monitor::Executor>> make_executor() {
  try {
    return std::make_unique<qm::monitor::Executor>();
  } catch (const std::system_error& error) {
    return qm::fail(error.what());
  }
}

qm::Result<std::shared_ptr<void>> make_tray_icon(std::function<void()> on_quit) {
  auto tray = qm::gui::qt::create_tray_icon(std::move(on_quit));
  if (!tray) return qm::Unexpected{std::move(tray).error()};
  return std::shared_ptr<void>(std::move(*tray));
}

void trace_first_frame(QQuickWindow& window) {
  // Direct: logged from the render thread the moment the frame is out.
  QObject::connect(
      &window, &QQuickWindow::frameSwapped, &window,
      [] { qCInfo(qm::gui::qt::shell_log, "first frame"); },
      static_cast<Qt::ConnectionType>(Qt::DirectConnection | Qt::SingleShotConnection));
}

int run(int argc, char** argv, qm::storage::AuditPassphraseSetting audit_passphrase) {
  qm::gui::qt::route_qt_messages_to_console();
  if (auto layer = check_window_layer(); !layer) {
    return report_shell_error({ShellErrorKind::WindowCreationFailed, layer.error().message});
  }
  QApplication application(argc, argv);
  QApplication::setQuitOnLastWindowClosed(false);

  auto executor = make_executor();
  if (!executor) {
    return report_shell_error({ShellErrorKind::ExecutorCreationFailed, executor.error().message});
  }

  // Set once start-up has opened the store; every way to quit runs in the event loop, later.
  std::shared_ptr<qm::storage::AuditStore> audit_store;
  const auto quit = [&audit_store] { qm::gui::quit_program(audit_store.get()); };

  auto app = qm::gui::create_app({.create_tray_icon = [&quit] { return make_tray_icon(quit); },
                                  .login_items = qm::platform::make_login_item_service(),
                                  .model_options = {},
                                  .audit_passphrase = std::move(audit_passphrase)});
  if (!app) {
    qm::console::err("{}", app.error().message);
    return EXIT_FAILURE;
  }

  audit_store = app->audit_store;

  qm::gui::qt::choose_graphics_backend();
  qm::gui::qt::DashboardWindow window(std::move(*app));
  QQuickWindow& main_window = window.window();
  main_window.create();
  if (main_window.handle() == nullptr) {
    return report_shell_error(
        {ShellErrorKind::WindowCreationFailed, "the window layer made no native window"});
  }
  qm::gui::qt::centre_on_screen(main_window);
  const qm::gui::qt::WindowGuard guard(main_window, quit);
  qm::gui::qt::exit_on_graphics_failure(main_window, audit_store);
  trace_first_frame(main_window);

  const qm::gui::qt::MonitorConnection monitor(window, **executor, qm::gui::run_monitor_worker);
  // Shown once the loop runs; the monitor starts when the first frame is out, or without
  // one when the window is not shown (DashboardWindow::kMonitorStartWithoutFrame).
  QMetaObject::invokeMethod(
      &application, [&window] { window.start(); }, Qt::QueuedConnection);
  // Only now: until the loop runs (a model download can be long), either signal still ends
  // the process at once.
  const auto quit_on_signals = qm::gui::qt::QuitOnSignals::install(quit);
  if (!quit_on_signals) {
    qm::console::err("⚠️ SIGTERM and SIGINT will end the program at once: {}",
                     quit_on_signals.error().message);
  }
  QApplication::exec();
  return EXIT_SUCCESS;
}

}  // namespace

int main(int argc, char** argv) {
  // Before any secret is in memory. Without it the program still guards the clipboard.
  if (auto protected_memory = qm::platform::protect_process_memory(); !protected_memory) {
    qm::console::err("⚠️ Core dumps stay possible: {}", protected_memory.error().message);
  }
  // Next, so that no thread or child process ever sees the passphrase.
  auto audit_passphrase = qm::storage::take_audit_passphrase_setting();
  return run(argc, argv, std::move(audit_passphrase));
}
