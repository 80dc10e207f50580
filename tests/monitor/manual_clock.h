#pragma once

// A monotonic clock that tests set by hand. Each Tag type is a clock of its own, so each
// test gets its own fresh process-wide gates (the gates are per clock type).

#include <atomic>
#include <chrono>

namespace qm::testing {

template <class Tag>
struct ManualClock {
  using duration = std::chrono::nanoseconds;
  using rep = duration::rep;
  using period = duration::period;
  using time_point = std::chrono::time_point<ManualClock, duration>;
  static constexpr bool is_steady = true;

  static time_point now() noexcept { return time_point{duration{ticks.load()}}; }
  static void set(duration since_boot) noexcept { ticks.store(since_boot.count()); }
  static void advance(duration by) noexcept { ticks.fetch_add(by.count()); }

  static inline std::atomic<rep> ticks{0};
};

}  // namespace qm::testing
