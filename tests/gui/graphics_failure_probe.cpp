// graphics_failure_probe AUDIT_DB: a window whose renderer cannot be made (Qt's scene
// graph asked for Direct3D 11), watched as the program watches its own, with an audit
// store at AUDIT_DB that has lost two rows, the second not yet said. Ends with status 3
// when the failure has not ended it after two minutes.

#include <QGuiApplication>
#include <QQuickWindow>
#include <QSGRendererInterface>
#include <QTimer>
#include <chrono>
#include <cstdlib>
#include <memory>

#include "failing_audit_store.h"
#include "gui/qt/graphics_failure_exit.h"

int main(int argc, char** argv) {
  if (argc != 2) return 64;
  const auto store =
      std::make_shared<qm::storage::AuditStore>(qm::testing::open_failing_audit_store(argv[1]));
  qm::testing::lose_row(*store, std::chrono::seconds{0});
  qm::testing::lose_row(*store, std::chrono::seconds{1});
  QGuiApplication application(argc, argv);
  QQuickWindow::setGraphicsApi(QSGRendererInterface::Direct3D11);
  QQuickWindow window;
  qm::gui::qt::exit_on_graphics_failure(window, store);
  window.show();
  QTimer::singleShot(std::chrono::minutes{2}, [] { std::_Exit(3); });
  return QGuiApplication::exec();
}
