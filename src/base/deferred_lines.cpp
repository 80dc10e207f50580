#include "base/deferred_lines.h"

#include <utility>

#include "base/console.h"

namespace qm {

void DeferredLines::add(std::string line) {
  const std::lock_guard guard(lines_lock_);
  lines_.push_back(std::move(line));
}

void DeferredLines::write() noexcept {
  std::unique_lock guard(lines_lock_);
  if (writing_) return;
  write_queued(guard, std::nullopt);
}

void DeferredLines::write_by(Clock::time_point deadline) noexcept {
  std::unique_lock guard(lines_lock_);
  // A writer blocked by the stream keeps its lines, and those queued behind them, past the
  // deadline: they are never written out of order.
  if (!writer_done_.wait_until(guard, deadline, [this] { return !writing_; })) return;
  write_queued(guard, deadline);
}

void DeferredLines::write_queued(std::unique_lock<std::mutex>& guard,
                                 std::optional<Clock::time_point> deadline) noexcept {
  writing_ = true;
  while (!lines_.empty()) {
    const std::string line = std::move(lines_.front());
    lines_.pop_front();
    guard.unlock();
    bool written = true;
    if (deadline) {
      written = console::write_line_by(console::Stream::Err, line, *deadline);
    } else {
      console::write_line(console::Stream::Err, line);
    }
    guard.lock();
    if (!written) break;
  }
  writing_ = false;
  writer_done_.notify_all();
}

}  // namespace qm
