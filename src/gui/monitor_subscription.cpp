/*
 * Starts the clipboard monitor once and relays its events to the main thread. run() makes a
 * bounded channel, keeps the receiving end and spawns the worker with the sending end. take() and
 * wait_for_events() then drain the receiver and re-arm the wake callback.
 */
#include "gui/monitor_subscription.h"

#include <utility>

#include "monitor/run_monitor.h"

namespace qm::gui {

Subscription subscription(const DashboardApp& app) {
  return Subscription{MONITOR_SUBSCRIPTION_ID, monitor::kEventChannelCapacity, app.engine,
                      app.audit_store};
}

asio::awaitable<void> run_monitor_worker(std::shared_ptr<scanner::Engine> engine,
                                         storage::AuditStore audit_store,
                                         monitor::EventSender events) {
  co_await monitor::run_monitor(std::move(engine), std::move(audit_store), std::move(events));
}

SubscriptionHost::SubscriptionHost(monitor::Executor& executor, MonitorWorker worker,
                                   std::function<void()> wake)
    : executor_(executor), worker_(std::move(worker)), wake_(std::move(wake)) {}

void SubscriptionHost::run(Subscription wanted) {
  // A second call with the running identity returns before any channel is made, so the running
  // monitor keeps its channel.
  if (running_id_ == wanted.id) return;
  auto [sender, receiver] = monitor::make_event_channel(wanted.buffer);
  receiver_.emplace(std::move(receiver));
  running_id_ = wanted.id;
  receiver_->notify_when_ready(wake_);
  // The worker's parameter is a value, so it gets its own copy of the audit store, taken from the
  // shared handle.
  executor_.spawn(worker_(std::move(wanted.engine), *wanted.audit_store, std::move(sender)));
}

std::optional<storage::LogEvent> SubscriptionHost::take() {
  if (!receiver_) return std::nullopt;
  return receiver_->try_receive();
}

void SubscriptionHost::wait_for_events() {
  if (receiver_ && !receiver_->finished()) receiver_->notify_when_ready(wake_);
}

}  // namespace qm::gui
