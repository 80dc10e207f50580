/*
 * Tests the coroutine Executor pool. It checks that the pool has one worker per logical processor
 * (at least one) and that all workers can run spawned coroutines at the same time. It also checks
 * that a coroutine suspended on a timer resumes on a worker, not on the test thread. The
 * rendezvous test holds each worker inside a coroutine on a shared mutex and condition variable
 * until all have arrived. Its 30 s bounds make a short pool fail the test instead of hanging it.
 */
#include "monitor/executor.h"

#include <gtest/gtest.h>

#include <asio/steady_timer.hpp>
#include <asio/this_coro.hpp>
#include <asio/use_awaitable.hpp>
#include <condition_variable>
#include <future>
#include <mutex>
#include <thread>

namespace qm::monitor {
namespace {

TEST(Executor, HasOneWorkerPerLogicalProcessor) {
  const Executor executor;
  // hardware_concurrency may return 0, so the expected count is at least 1.
  EXPECT_EQ(executor.worker_count(), std::max(1u, std::thread::hardware_concurrency()));
}

// All counters are guarded by `lock`. `saw_all` counts the coroutines whose wait saw every
// expected task running at once.
struct Rendezvous {
  std::mutex lock;
  std::condition_variable changed;
  std::size_t expected = 0;
  std::size_t running = 0;
  std::size_t saw_all = 0;
};

// Blocks its worker until `expected` tasks run at once: only possible with that many threads.
asio::awaitable<void> meet(Rendezvous& meeting) {
  std::unique_lock guard(meeting.lock);
  ++meeting.running;
  meeting.changed.notify_all();
  // wait_for releases the lock while blocked, so the other workers can enter. The notify_all
  // afterwards also wakes the test thread.
  if (meeting.changed.wait_for(guard, std::chrono::seconds{30},
                               [&] { return meeting.running == meeting.expected; })) {
    ++meeting.saw_all;
  }
  meeting.changed.notify_all();
  co_return;
}

TEST(Executor, RunsAllWorkersAtOnce) {
  Rendezvous meeting;
  Executor executor;  // after the state it uses, so its workers stop first
  meeting.expected = executor.worker_count();
  // Spawns one task per worker. With 8 workers, `expected` is 8; if fewer threads ran them,
  // `running` would stay below 8 and each wait would time out.
  for (std::size_t i = 0; i < meeting.expected; ++i) executor.spawn(meet(meeting));
  std::unique_lock guard(meeting.lock);
  meeting.changed.wait_for(guard, std::chrono::seconds{30},
                           [&] { return meeting.saw_all == meeting.expected; });
  EXPECT_EQ(meeting.saw_all, meeting.expected);
}

asio::awaitable<void> report_thread_after_timer(std::promise<std::thread::id>& ran_on) {
  asio::steady_timer timer(co_await asio::this_coro::executor, std::chrono::milliseconds{5});
  co_await timer.async_wait(asio::use_awaitable);
  ran_on.set_value(std::this_thread::get_id());
}

TEST(Executor, CoroutinesWaitOnTimersOffTheCallingThread) {
  std::promise<std::thread::id> ran_on;
  Executor executor;
  executor.spawn(report_thread_after_timer(ran_on));
  // get() blocks until the coroutine sets the promise after its 5 ms timer.
  EXPECT_NE(ran_on.get_future().get(), std::this_thread::get_id());
}

}  // namespace
}  // namespace qm::monitor
