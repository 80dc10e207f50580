#include "monitor/event_channel.h"

#include <asio/associated_executor.hpp>
#include <asio/async_result.hpp>
#include <asio/post.hpp>
#include <asio/use_awaitable.hpp>
#include <cstdlib>
#include <deque>
#include <functional>
#include <mutex>

namespace qm::monitor {

using storage::LogEvent;

// The state both ends share. Waiting coroutines are parked as `resume` callbacks that
// post their continuation to the coroutine's own executor, always outside the lock.
class EventChannel {
 public:
  explicit EventChannel(std::size_t slots) : slots_(slots) {}

  // `resume` runs once the event is queued, or dropped because the receiver is gone.
  void send(LogEvent event, std::function<void()> resume) {
    std::function<void()> wake_receiver;
    {
      const std::lock_guard guard(lock_);
      if (!receiver_closed_) {
        if (queue_.size() >= slots_) {
          // A single sender sends one event at a time: a second parked send is a bug.
          if (parked_sender_) std::abort();
          parked_event_ = std::move(event);
          parked_sender_ = std::move(resume);
          return;
        }
        queue_.push_back(std::move(event));
        wake_receiver.swap(waiting_receiver_);
      }
    }
    if (wake_receiver) wake_receiver();
    resume();
  }

  std::optional<LogEvent> try_pop() {
    std::function<void()> wake_sender;
    std::optional<LogEvent> event;
    {
      const std::lock_guard guard(lock_);
      if (queue_.empty()) return std::nullopt;
      event = std::move(queue_.front());
      queue_.pop_front();
      if (parked_sender_) {
        queue_.push_back(std::move(*parked_event_));
        parked_event_.reset();
        wake_sender.swap(parked_sender_);
      }
    }
    if (wake_sender) wake_sender();
    return event;
  }

  // `resume` runs once an event is queued or the sending end is closed.
  void wait_for_event(std::function<void()> resume) {
    {
      const std::lock_guard guard(lock_);
      if (queue_.empty() && !sender_closed_) {
        waiting_receiver_ = std::move(resume);
        return;
      }
    }
    resume();
  }

  bool drained_and_closed() {
    const std::lock_guard guard(lock_);
    return sender_closed_ && queue_.empty();
  }

  void close_sender() {
    std::function<void()> wake_receiver;
    {
      const std::lock_guard guard(lock_);
      sender_closed_ = true;
      wake_receiver.swap(waiting_receiver_);
    }
    if (wake_receiver) wake_receiver();
  }

  void close_receiver() {
    std::function<void()> wake_sender;
    std::function<void()> dropped_wake;  // the receiver's, released outside the lock
    {
      const std::lock_guard guard(lock_);
      receiver_closed_ = true;
      queue_.clear();
      parked_event_.reset();
      wake_sender.swap(parked_sender_);
      dropped_wake.swap(waiting_receiver_);
    }
    if (wake_sender) wake_sender();
  }

 private:
  const std::size_t slots_;
  std::mutex lock_;  // guards every member below
  std::deque<LogEvent> queue_;
  std::optional<LogEvent> parked_event_;  // the waiting send's event
  std::function<void()> parked_sender_;
  std::function<void()> waiting_receiver_;
  bool sender_closed_ = false;
  bool receiver_closed_ = false;
};

namespace {

// A copyable callback that resumes the suspended coroutine behind `handler` on that
// coroutine's executor.
template <class Handler>
std::function<void()> resumer(Handler handler) {
  auto executor = asio::get_associated_executor(handler);
  auto shared = std::make_shared<Handler>(std::move(handler));
  return [shared, executor] { asio::post(executor, [shared] { std::move (*shared)(); }); };
}

}  // namespace

EventSender::~EventSender() {
  if (channel_) channel_->close_sender();
}

asio::awaitable<void> EventSender::send(LogEvent event) {
  co_await asio::async_initiate<decltype(asio::use_awaitable), void()>(
      [this, &event](auto handler) {
        channel_->send(std::move(event), resumer(std::move(handler)));
      },
      asio::use_awaitable);
}

EventReceiver::~EventReceiver() {
  if (channel_) channel_->close_receiver();
}

asio::awaitable<std::optional<LogEvent>> EventReceiver::receive() {
  for (;;) {
    if (auto event = channel_->try_pop()) co_return event;
    if (channel_->drained_and_closed()) co_return std::nullopt;
    co_await asio::async_initiate<decltype(asio::use_awaitable), void()>(
        [this](auto handler) { channel_->wait_for_event(resumer(std::move(handler))); },
        asio::use_awaitable);
  }
}

std::optional<LogEvent> EventReceiver::try_receive() { return channel_->try_pop(); }

void EventReceiver::notify_when_ready(std::function<void()> wake) {
  channel_->wait_for_event(std::move(wake));
}

bool EventReceiver::finished() const { return channel_->drained_and_closed(); }

EventChannelEnds make_event_channel(std::size_t capacity) {
  // One slot more than the capacity: the slot the channel keeps for its single sender.
  auto channel = std::make_shared<EventChannel>(capacity + 1);
  return EventChannelEnds{EventSender(channel), EventReceiver(channel)};
}

}  // namespace qm::monitor
