// The dashboard window on a real X server with a renderer that cannot be made: Qt's scene
// graph is asked for a graphics API this system lacks.

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QGuiApplication>
#include <QQuickWindow>
#include <QSGRendererInterface>
#include <QThread>
#include <atomic>
#include <chrono>
#include <functional>
#include <memory>

#include "failing_audit_store.h"
#include "gui/qt/dashboard_window.h"
#include "gui/qt/monitor_connection.h"
#include "monitor/executor.h"
#include "probe_process.h"
#include "temp_folder.h"

namespace qm::gui::qt {
namespace {

// Handles events for `milliseconds`, or until `done` holds.
void process_for(
    int milliseconds, const std::function<bool()>& done = [] { return false; }) {
  const QDeadlineTimer deadline(milliseconds);
  while (!deadline.hasExpired() && !done()) {
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    QThread::msleep(5);
  }
}

asio::awaitable<void> count_start(std::atomic<int>& starts) {
  starts.fetch_add(1);
  co_return;
}

// The monitor is started only once a frame is out, or when a window that is not shown has
// drawn none for a while: with no renderer there is no frame, and the graphics error calls
// off the start without one, so the clipboard and the audit log are never reached before
// the program stops. The wait for a frame is longer than the test, so that a busy machine
// that reports the error late cannot start the monitor first.
TEST(DashboardWindow, StartsNoMonitorWhenTheRendererCannotBeMade) {
  int argc = 1;
  char name[] = "gui_graphics_failure_test";
  char* argv[] = {name, nullptr};
  QGuiApplication application(argc, argv);
  QQuickWindow::setGraphicsApi(QSGRendererInterface::Direct3D11);

  DashboardApp app;
  app.engine = std::move(*scanner::build_engine({{"Only_Rule", "x", scanner::Action::Warn, 1}}));
  app.audit_store = std::make_shared<storage::AuditStore>();
  DashboardWindow dashboard(std::move(app), std::chrono::hours{1});
  QQuickWindow& window = dashboard.window();
  QString error;
  QObject::connect(
      &window, &QQuickWindow::sceneGraphError, &window,
      [&](QQuickWindow::SceneGraphError, const QString& message) { error = message; },
      Qt::QueuedConnection);
  std::atomic<int> frames = 0;
  QObject::connect(
      &window, &QQuickWindow::frameSwapped, &window, [&] { ++frames; }, Qt::DirectConnection);

  std::atomic<int> monitor_starts = 0;
  monitor::Executor executor(1);
  const MonitorConnection monitor(
      dashboard, executor,
      [&](std::shared_ptr<scanner::Engine>, storage::AuditStore, monitor::EventSender) {
        return count_start(monitor_starts);
      });
  dashboard.start();
  EXPECT_TRUE(dashboard.start_without_frame_pending() || !error.isEmpty());
  process_for(30'000, [&] { return !error.isEmpty(); });
  EXPECT_EQ(error, "Failed to initialize graphics backend for D3D11.");
  EXPECT_FALSE(dashboard.start_without_frame_pending()) << "the error calls off the start";
  // Time for a monitor started meanwhile to have run.
  process_for(500);
  EXPECT_EQ(frames.load(), 0);
  EXPECT_EQ(monitor_starts.load(), 0);
}

// The same failure once the program runs, in a probe program (graphics_failure_probe.cpp):
// it ends the program with status 1, after the error and then the audit rows lost and not
// yet said.
TEST(ExitOnGraphicsFailure, SaysTheErrorThenTheAuditRowsNotYetSaidAndEndsWithStatus1) {
  const qm::testing::TempFolder folder;
  qm::testing::ProbeProcess probe({QM_GRAPHICS_FAILURE_PROBE, folder.path() / "audit.db"});
  ASSERT_TRUE(probe.started());
  const std::string text = probe.read_error_to_end();
  const auto status = probe.wait_end();
  ASSERT_TRUE(status) << "still running";
  EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 1) << "wait status " << *status;
  EXPECT_THAT(text, ::testing::StartsWith(std::string(qm::testing::kRowLostLine) +
                                          "1 row lost since the last report\n"));
  EXPECT_THAT(text, ::testing::EndsWith(
                        "Error: GraphicsCreationFailed(\"Failed to initialize graphics backend "
                        "for D3D11.\")\n"
                        "⚠️ Audit log at exit: 1 row lost since the last report\n"));
}

}  // namespace
}  // namespace qm::gui::qt
