#include "gui/qt/monitor_connection.h"

#include <QMetaObject>

#include "gui/message.h"

namespace qm::gui::qt {

MonitorConnection::MonitorConnection(DashboardWindow& window, monitor::Executor& executor,
                                     MonitorWorker worker)
    : window_(window), host_(executor, std::move(worker), [this] {
        // Any thread: one queued call at a time, since the host wakes once per wait.
        QMetaObject::invokeMethod(
            &window_.window(), [this] { deliver(); }, Qt::QueuedConnection);
      }) {
  window_.on_subscription([this](const DashboardApp& app) { host_.run(subscription(app)); });
}

MonitorConnection::~MonitorConnection() { window_.on_subscription({}); }

void MonitorConnection::deliver() {
  while (auto event = host_.take()) {
    window_.post(EventReceived{std::move(*event)});
  }
  host_.wait_for_events();
}

}  // namespace qm::gui::qt
