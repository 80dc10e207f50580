/*
 * Tests the bounded event channel between an EventSender and an EventReceiver. The first three
 * tests drive coroutines on one io_context with poll(), which runs only the work that is ready, so
 * each step can be checked by counting. The helper coroutines report progress through references
 * that the test reads between polls. The last test moves both ends onto an Executor pool and waits
 * on a promise that is set once the receiver sees the sending end close.
 */
#include "monitor/event_channel.h"

#include <gtest/gtest.h>

#include <asio/co_spawn.hpp>
#include <asio/detached.hpp>
#include <asio/io_context.hpp>
#include <future>
#include <optional>
#include <string>
#include <vector>

#include "monitor/executor.h"

namespace qm::monitor {
namespace {

using storage::LogEvent;

// Each event gets a distinct rule name "Rule_<n>", so the tests can check arrival order by name.
// The other fields are fixed.
LogEvent numbered(int n) {
  return LogEvent{"12:00:00", "Rule_" + std::to_string(n), "WARNED", "x..."};
}

// The sender is taken by value, so it is destroyed when this coroutine returns, and that closes
// the sending end. `sent` counts sends that have returned, and `finished` is set only after all
// `count` of them.
asio::awaitable<void> send_numbered(EventSender sender, int count, int& sent, bool& finished) {
  for (int n = 0; n < count; ++n) {
    co_await sender.send(numbered(n));
    ++sent;
  }
  finished = true;
}

// The receiver is held by reference and stays owned by the test. The loop ends when receive yields
// an empty optional, meaning the sending end has closed.
asio::awaitable<void> receive_names(EventReceiver& receiver, std::vector<std::string>& names,
                                    bool& ended) {
  while (auto event = co_await receiver.receive()) names.push_back(event->rule_name);
  ended = true;
}

// This takes the receiver by value so the coroutine owns it while running on pool threads. The
// promise is set only after the sending end closes.
asio::awaitable<void> collect_names(EventReceiver receiver,
                                    std::promise<std::vector<std::string>>& out) {
  std::vector<std::string> names;
  while (auto event = co_await receiver.receive()) names.push_back(event->rule_name);
  out.set_value(std::move(names));
}

TEST(EventChannel, SendWaitsOnlyWhile101EventsAreWaiting) {
  asio::io_context context;
  auto [sender, receiver] = make_event_channel();
  int sent = 0;
  bool finished = false;
  asio::co_spawn(context, send_numbered(std::move(sender), 150, sent, finished), asio::detached);

  context.poll();
  EXPECT_EQ(sent, 101) << "the capacity of 100 plus the sender's slot";

  std::vector<std::string> received;
  // Taking one event frees one slot, so the next poll lets exactly one more waiting send finish:
  // 101 becomes 102.
  received.push_back(receiver.try_receive()->rule_name);
  context.poll();
  EXPECT_EQ(sent, 102) << "one taken, one more sent";

  // Taking and polling in turn lets the sender refill as events leave. The loop stops when the
  // queue is empty after the sender has finished.
  while (auto event = receiver.try_receive()) {
    received.push_back(event->rule_name);
    context.poll();
  }
  EXPECT_TRUE(finished);
  ASSERT_EQ(received.size(), 150u);
  for (int n = 0; n < 150; ++n) EXPECT_EQ(received[std::size_t(n)], "Rule_" + std::to_string(n));
}

TEST(EventChannel, ClosedReceiver_ReleasesTheWaitingSendAndDropsTheRest) {
  asio::io_context context;
  auto ends = make_event_channel();
  int sent = 0;
  bool finished = false;
  asio::co_spawn(context, send_numbered(std::move(ends.sender), 300, sent, finished),
                 asio::detached);
  context.poll();
  ASSERT_EQ(sent, 101);
  { const EventReceiver gone = std::move(ends.receiver); }
  // With the receiving end closed, the waiting send returns and the remaining 199 sends finish
  // without waiting. So 101 + 199 = 300 within this one poll.
  context.poll();
  EXPECT_EQ(sent, 300);
  EXPECT_TRUE(finished);
}

TEST(EventChannel, ReceiverWaitsForEvents_ThenSeesTheSendersEnd) {
  asio::io_context context;
  auto [sender, receiver] = make_event_channel();
  std::vector<std::string> received;
  bool ended = false;
  asio::co_spawn(context, receive_names(receiver, received, ended), asio::detached);
  // The receiver suspends on the empty channel and leaves `received` untouched.
  context.poll();
  EXPECT_TRUE(received.empty());

  int sent = 0;
  bool finished = false;
  asio::co_spawn(context, send_numbered(std::move(sender), 3, sent, finished), asio::detached);
  // In one poll the three sends complete, the sending coroutine returns and drops its sender, and
  // the receiver drains the three events and then sees the end.
  context.poll();
  EXPECT_EQ(received, (std::vector<std::string>{"Rule_0", "Rule_1", "Rule_2"}));
  EXPECT_TRUE(ended) << "the sender's coroutine ended and closed its end";
}

TEST(EventChannel, AcrossPoolThreads_EveryEventArrivesInOrder) {
  constexpr int kEvents = 5000;
  std::promise<std::vector<std::string>> done;
  auto result = done.get_future();
  int sent = 0;
  bool finished = false;
  {
    Executor executor;
    auto [sender, receiver] = make_event_channel();
    executor.spawn(collect_names(std::move(receiver), done));
    executor.spawn(send_numbered(std::move(sender), kEvents, sent, finished));
    // This blocks until collect_names has received all 5000 events and seen the end. The Executor
    // is destroyed on leaving the block, before the names are read.
    result.wait();
  }
  const std::vector<std::string> names = result.get();
  ASSERT_EQ(names.size(), std::size_t{kEvents});
  for (int n = 0; n < kEvents; ++n) ASSERT_EQ(names[std::size_t(n)], "Rule_" + std::to_string(n));
}

}  // namespace
}  // namespace qm::monitor
