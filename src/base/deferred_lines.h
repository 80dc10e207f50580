#pragma once

// Lines for standard error that their callers format under a lock of their own, so that
// the lines follow the order of what they count, and write once that lock is released, so
// that a standard error that blocks (a full pipe, a paused terminal) never holds it. The
// lines are written in the order they were added, each once, by one thread at a time,
// which also writes those added while it writes.
//
// The lines' own lock is taken under the caller's, never the other way round, and is not
// held while a line is written.

#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <optional>
#include <string>

namespace qm {

class DeferredLines {
 public:
  using Clock = std::chrono::steady_clock;

  // Queues `line` after every line added before it.
  void add(std::string line);

  // Writes the queued lines, waiting as long as standard error does. Returns at once when
  // another thread is writing them: that thread writes these too.
  void write() noexcept;

  // The same for the end of the process, which must come by `deadline`: waits until then
  // at most for the thread writing the lines, if any, then writes the rest itself, each
  // with console::write_line_by. A line that cannot be written by then is dropped; the
  // ones after it stay queued, and so do all when the other thread is still writing.
  void write_by(Clock::time_point deadline) noexcept;

 private:
  // Writes the queued lines as the one writer, `guard` held on entry and on return; with a
  // deadline, stops at the first line that misses it.
  void write_queued(std::unique_lock<std::mutex>& guard,
                    std::optional<Clock::time_point> deadline) noexcept;

  std::mutex lines_lock_;
  std::condition_variable writer_done_;
  std::deque<std::string> lines_;  // guarded by lines_lock_
  bool writing_ = false;           // guarded by lines_lock_
};

}  // namespace qm
