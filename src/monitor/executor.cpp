/*
 * Runs coroutines on an asio thread pool sized to the logical processors; the destructor stops and
 * joins it, and spawn rethrows any exception escaping a task on the pool thread.
 */
#include "monitor/executor.h"

#include <algorithm>
#include <asio/co_spawn.hpp>
#include <exception>
#include <thread>

namespace qm::monitor {

std::size_t logical_processor_count() noexcept {
  // hardware_concurrency() returns 0 when the count is unknown; max turns that into one worker.
  return std::max<std::size_t>(1, std::thread::hardware_concurrency());
}

Executor::Executor() : Executor(logical_processor_count()) {}

Executor::Executor(std::size_t workers) : workers_(workers), pool_(workers) {}

Executor::~Executor() {
  // Stopping first lets join return without waiting for suspended coroutines to finish.
  pool_.stop();
  pool_.join();
}

void Executor::spawn(asio::awaitable<void> task) {
  asio::co_spawn(pool_, std::move(task), [](const std::exception_ptr& failure) {
    if (failure) std::rethrow_exception(failure);
  });
}

}  // namespace qm::monitor
