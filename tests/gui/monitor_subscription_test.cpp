#include "gui/monitor_subscription.h"

#include <gtest/gtest.h>

#include <asio/redirect_error.hpp>
#include <asio/steady_timer.hpp>
#include <asio/this_coro.hpp>
#include <asio/use_awaitable.hpp>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "scanner/engine.h"

namespace qm::gui {
namespace {

using storage::LogEvent;

// What the test's monitor stand-in shares with the test.
struct Probe {
  std::atomic<int> workers_started{0};
  std::atomic<int> sent{0};  // sends that have returned
  std::mutex lock;
  std::condition_variable woken;
  int wakes = 0;  // guarded by lock
};

asio::awaitable<void> wait_forever() {
  asio::steady_timer timer(co_await asio::this_coro::executor, std::chrono::hours(24));
  std::error_code ignored;
  co_await timer.async_wait(asio::redirect_error(asio::use_awaitable, ignored));
}

// Holds the engine as the monitor does, sends `count` numbered events, then stays, as the
// monitor never ends by itself.
asio::awaitable<void> send_events(Probe& probe, int count,
                                  [[maybe_unused]] std::shared_ptr<scanner::Engine> engine,
                                  monitor::EventSender events) {
  probe.workers_started.fetch_add(1);
  for (int n = 0; n < count; ++n) {
    // Named: GCC 12 mishandles a class temporary built inside a co_await expression.
    LogEvent event{"12:00:00", "Rule_" + std::to_string(n), "BLOCKED", "x..."};
    co_await events.send(std::move(event));
    probe.sent.fetch_add(1);
  }
  for (;;) co_await wait_forever();
}

MonitorWorker worker_sending(Probe& probe, int count) {
  return [&probe, count](std::shared_ptr<scanner::Engine> engine, storage::AuditStore,
                         monitor::EventSender events) {
    return send_events(probe, count, std::move(engine), std::move(events));
  };
}

std::function<void()> wake_counter(Probe& probe) {
  return [&probe] {
    const std::lock_guard guard(probe.lock);
    ++probe.wakes;
    probe.woken.notify_all();
  };
}

// The bound of every wait here: far beyond what a working host takes on a loaded machine,
// it only turns a broken one into a failure instead of a hang.
constexpr auto kWaitLimit = std::chrono::seconds(60);

// Whether the host woke the main thread within kWaitLimit.
bool wait_for_wake(Probe& probe) {
  std::unique_lock guard(probe.lock);
  if (!probe.woken.wait_for(guard, kWaitLimit, [&] { return probe.wakes > 0; })) return false;
  probe.wakes = 0;
  return true;
}

// Whether `done` came to hold within kWaitLimit.
bool spin_until(const std::function<bool()>& done) {
  const auto deadline = std::chrono::steady_clock::now() + kWaitLimit;
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::yield();
  }
  return true;
}

DashboardApp app_with_engine() {
  DashboardApp app;
  app.engine = std::move(*scanner::build_engine({{"Only_Rule", "x", scanner::Action::Warn, 1}}));
  app.audit_store = std::make_shared<storage::AuditStore>();
  return app;
}

TEST(MonitorSubscription, SameIdentityEveryCallWithNewHandles) {
  const DashboardApp app = app_with_engine();
  const Subscription first = subscription(app);
  EXPECT_EQ(first.id, MONITOR_SUBSCRIPTION_ID);
  EXPECT_EQ(first.buffer, 100U);
  EXPECT_EQ(first.engine, app.engine);
  EXPECT_EQ(first.audit_store, app.audit_store);
  EXPECT_EQ(app.engine.use_count(), 2);
  EXPECT_EQ(subscription(app).id, first.id);
}

TEST(MonitorSubscription, ManyRefreshesStartOneMonitorAndDropTheirHandles) {
  Probe probe;
  monitor::Executor executor(2);
  const DashboardApp app = app_with_engine();
  SubscriptionHost host(executor, worker_sending(probe, 0), wake_counter(probe));
  for (int i = 0; i < 50; ++i) host.run(subscription(app));
  ASSERT_TRUE(spin_until([&] { return probe.workers_started.load() > 0; }));
  EXPECT_EQ(probe.workers_started.load(), 1);
  // The state's own handle and the running monitor's.
  EXPECT_EQ(app.engine.use_count(), 2);
}

TEST(MonitorSubscription, EventsArriveInOrderAndTheMonitorWaitsWhile101AreWaiting) {
  Probe probe;
  monitor::Executor executor(2);
  SubscriptionHost host(executor, worker_sending(probe, 250), wake_counter(probe));
  host.run(subscription(app_with_engine()));

  // Nothing taken yet: the monitor fills the buffer and the sender's slot, then waits.
  ASSERT_TRUE(spin_until([&] { return probe.sent.load() >= 101; }));

  std::vector<std::string> names;
  while (names.size() < 250) {
    ASSERT_TRUE(wait_for_wake(probe)) << names.size() << " events taken";
    while (auto event = host.take()) {
      names.push_back(event->rule_name);
      // Whatever has been sent and not taken is waiting; never more than 101.
      EXPECT_LE(probe.sent.load(), static_cast<int>(names.size()) + 101);
    }
    host.wait_for_events();
  }
  for (int n = 0; n < 250; ++n)
    ASSERT_EQ(names[static_cast<std::size_t>(n)], "Rule_" + std::to_string(n));
  EXPECT_FALSE(host.take());
}

}  // namespace
}  // namespace qm::gui
