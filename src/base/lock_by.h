#pragma once

// A lock waited for until a deadline at most, for the end of the process, which must come
// whatever holds the lock.

#include <chrono>
#include <thread>

namespace qm {

// Takes `lock` (a mutex, or a std::unique_lock over one) if it can by `deadline`; gives
// whether it did. Tries again every millisecond rather than through a timed mutex: the
// steady-clock wait of std::timed_mutex goes through pthread_mutex_clocklock, which
// ThreadSanitizer does not see, and only the end of the process waits this way.
template <class Lockable>
bool lock_by(Lockable& lock, std::chrono::steady_clock::time_point deadline) {
  while (!lock.try_lock()) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds{1});
  }
  return true;
}

}  // namespace qm
