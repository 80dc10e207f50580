#pragma once

// The bounded channel that carries the monitor's incidents to the dashboard, in the
// order sent. It holds EVENT_CHANNEL_CAPACITY events plus one slot kept for its single
// sender, so a send waits only while 101 events are waiting to be delivered. When the
// receiving end is gone, events are dropped without a word.
//
// Both ends are for coroutines on an asio executor. Close the receiving end (destroy
// it) while that executor still runs: a send waiting at that moment is resumed there.

#include <asio/awaitable.hpp>
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>

#include "storage/log_event.h"

namespace qm::monitor {

inline constexpr std::size_t kEventChannelCapacity = 100;

class EventChannel;

class EventSender {
 public:
  explicit EventSender(std::shared_ptr<EventChannel> channel) : channel_(std::move(channel)) {}
  EventSender(EventSender&&) noexcept = default;
  EventSender& operator=(EventSender&&) = delete;
  // Closes the sending end: the receiver gets what is queued, then the end.
  ~EventSender();

  // Queues `event`, waiting while the channel is full; drops it when the receiving end
  // is gone.
  asio::awaitable<void> send(storage::LogEvent event);

 private:
  std::shared_ptr<EventChannel> channel_;
};

class EventReceiver {
 public:
  explicit EventReceiver(std::shared_ptr<EventChannel> channel) : channel_(std::move(channel)) {}
  EventReceiver(EventReceiver&&) noexcept = default;
  EventReceiver& operator=(EventReceiver&&) = delete;
  // Closes the receiving end: queued events are dropped, a waiting send goes on.
  ~EventReceiver();

  // The next event; nullopt once the sending end is closed and every event is taken.
  asio::awaitable<std::optional<storage::LogEvent>> receive();
  // The next event if one is queued, without waiting.
  std::optional<storage::LogEvent> try_receive();
  // For a receiver that is no coroutine: runs `wake` once, at once when an event is queued
  // or the sending end is closed, else on the thread whose send queues the next event.
  // `wake` must not take events itself; it tells the receiver's thread to try_receive().
  // It is dropped unrun when the receiving end closes first.
  void notify_when_ready(std::function<void()> wake);
  // Whether the sending end is closed and every event taken: nothing more will come.
  bool finished() const;

 private:
  std::shared_ptr<EventChannel> channel_;
};

struct EventChannelEnds {
  EventSender sender;
  EventReceiver receiver;
};

// A channel of `capacity` events plus the sender's slot.
EventChannelEnds make_event_channel(std::size_t capacity = kEventChannelCapacity);

}  // namespace qm::monitor
