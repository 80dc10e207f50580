#pragma once

// The dashboard's one subscription: the clipboard monitor task, started on the executor
// the first time the dashboard is asked for it and kept for the life of the program. Its
// incidents cross to the main thread through the bounded event channel: the main thread
// takes them one by one as it dispatches them, so a monitor ahead of the dashboard waits
// at its send once 101 events are waiting.

#include <asio/awaitable.hpp>
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string_view>

#include "gui/dashboard_app.h"
#include "monitor/event_channel.h"
#include "monitor/executor.h"
#include "storage/audit_store.h"
#include "storage/log_event.h"

namespace qm::gui {

inline constexpr std::string_view MONITOR_SUBSCRIPTION_ID = "clipboard-monitor";

// What the dashboard asks to have running: an identity, the channel's buffer and new
// shared handles of the engine and the audit store for the worker.
struct Subscription {
  std::string_view id;
  std::size_t buffer = 0;
  std::shared_ptr<scanner::Engine> engine;
  std::shared_ptr<storage::AuditStore> audit_store;
};

// The dashboard's subscription, the same identity on every call.
Subscription subscription(const DashboardApp& app);

// Runs the subscription's task, given its handles and the channel's sending end.
using MonitorWorker = std::function<asio::awaitable<void>(
    std::shared_ptr<scanner::Engine>, storage::AuditStore, monitor::EventSender)>;

// The worker of the program: the monitor task on the system's clipboard and alerts.
asio::awaitable<void> run_monitor_worker(std::shared_ptr<scanner::Engine> engine,
                                         storage::AuditStore audit_store,
                                         monitor::EventSender events);

// Keeps the running subscription and hands its events to the main thread.
class SubscriptionHost {
 public:
  // `wake` may run on any thread once events wait to be taken; it only asks the main
  // thread to call take() until it gives nothing, then wait_for_events(). `executor` and
  // `worker` outlive the host.
  SubscriptionHost(monitor::Executor& executor, MonitorWorker worker, std::function<void()> wake);
  SubscriptionHost(const SubscriptionHost&) = delete;
  SubscriptionHost& operator=(const SubscriptionHost&) = delete;

  // Starts `wanted` unless a subscription of its identity already runs; a value whose
  // identity runs is dropped with its handles.
  void run(Subscription wanted);

  // Main thread: the next event that waits, in the order sent.
  std::optional<storage::LogEvent> take();
  // Main thread, once take() gave nothing: wake again when the next event waits.
  void wait_for_events();

 private:
  monitor::Executor& executor_;
  MonitorWorker worker_;
  std::function<void()> wake_;
  std::optional<std::string_view> running_id_;
  std::optional<monitor::EventReceiver> receiver_;
};

}  // namespace qm::gui
