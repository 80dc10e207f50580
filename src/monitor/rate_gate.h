#pragma once

// Rate gates of the alerts: a time point of a monotonic clock behind its own mutex, the
// time the gate last let a request through. Each process-wide gate starts 60 s in the
// past, so the first request of the process always passes. The clock is a template
// parameter so tests can drive it; the program uses std::chrono::steady_clock.

#include <algorithm>
#include <chrono>
#include <mutex>

namespace qm::monitor {

inline constexpr std::chrono::milliseconds SOUND_GATE_INTERVAL{500};
inline constexpr std::chrono::seconds NOTIFY_GATE_INTERVAL{2};
inline constexpr std::chrono::seconds GATE_BACKDATE{60};

template <class Clock>
class GateClock {
 public:
  using time_point = typename Clock::time_point;
  using duration = typename Clock::duration;

  explicit GateClock(time_point last_pass) : last_pass_(last_pass) {}
  GateClock(const GateClock&) = delete;
  GateClock& operator=(const GateClock&) = delete;

  // True when at least `interval` has passed since the last request let through (the gate
  // is then stamped with the present); false otherwise, leaving the gate as it was. Only
  // the clock reading, the comparison and the stamp run under the lock.
  bool pass_if_elapsed(duration interval) {
    const std::lock_guard guard(last_pass_lock_);
    const time_point now = Clock::now();
    const duration elapsed = std::max(duration{now - last_pass_}, duration::zero());
    if (elapsed < interval) return false;
    last_pass_ = now;
    return true;
  }

 private:
  std::mutex last_pass_lock_;  // guards last_pass_
  time_point last_pass_;
};

// `point` moved back by GATE_BACKDATE, to the nanosecond. Monotonic time points are signed,
// so this exists also in the first minute after the machine started.
template <class Clock>
constexpr typename Clock::time_point gate_backdate(typename Clock::time_point point) {
  return point - GATE_BACKDATE;
}

// A process-wide gate's test as a plain function: true when a request may go on (the gate
// is then stamped). The gates are per clock, so the function names a clock's gate, and a
// test can hand code the gate of a clock it drives.
using GateTest = bool (*)();

// A new gate whose last pass lies GATE_BACKDATE before the present.
template <class Clock>
GateClock<Clock> gate_clock_init() {
  return GateClock<Clock>(gate_backdate<Clock>(Clock::now()));
}

}  // namespace qm::monitor
