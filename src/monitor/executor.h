#pragma once

// The async executor the monitor runs on: a thread pool with one worker per logical
// processor, driving C++20 coroutines and timers.

#include <asio/awaitable.hpp>
#include <asio/thread_pool.hpp>
#include <cstddef>

namespace qm::monitor {

class Executor {
 public:
  // One worker per logical processor (at least one).
  Executor();
  explicit Executor(std::size_t workers);
  Executor(const Executor&) = delete;
  Executor& operator=(const Executor&) = delete;
  // Stops the workers; coroutines still suspended are destroyed with their state.
  ~Executor();

  asio::thread_pool::executor_type get() noexcept { return pool_.get_executor(); }
  std::size_t worker_count() const noexcept { return workers_; }

  // Starts `task` on the pool. An exception that escapes it ends the process: a task
  // that died quietly would leave the clipboard unguarded without a word.
  void spawn(asio::awaitable<void> task);

 private:
  std::size_t workers_;
  asio::thread_pool pool_;
};

// The number of logical processors, at least 1.
std::size_t logical_processor_count() noexcept;

}  // namespace qm::monitor
