#pragma once

// Joins the monitor's subscription to the dashboard window: the window's loop asks for the
// subscription after every batch, and the monitor's incidents reach update() on the main
// thread as EventReceived, in the order sent.

#include "gui/monitor_subscription.h"
#include "gui/qt/dashboard_window.h"

namespace qm::gui::qt {

class MonitorConnection {
 public:
  // `window` and `executor` outlive the connection.
  MonitorConnection(DashboardWindow& window, monitor::Executor& executor, MonitorWorker worker);
  MonitorConnection(const MonitorConnection&) = delete;
  MonitorConnection& operator=(const MonitorConnection&) = delete;
  ~MonitorConnection();

 private:
  // Main thread: takes every event that waits into the window's next batch.
  void deliver();

  DashboardWindow& window_;
  SubscriptionHost host_;
};

}  // namespace qm::gui::qt
