#pragma once

// Paces the retries of something that keeps failing: the first retry is due 1 s after the
// first failure, and each later failure doubles the wait, to at most 30 s (1, 2, 4, 8, 16,
// 30, 30 s...). A success, or anything that makes the failure stale, resets it.

#include <chrono>

namespace qm {

class RetryBackoff {
 public:
  using Clock = std::chrono::steady_clock;
  static constexpr Clock::duration kFirstDelay = std::chrono::seconds{1};
  static constexpr Clock::duration kLongestDelay = std::chrono::seconds{30};

  // Notes a failure at `now`: the next retry is due one delay later.
  void note_failure(Clock::time_point now) noexcept;
  // Whether a retry is due at `now`; always while no failure is noted.
  bool due(Clock::time_point now) const noexcept { return !failing() || now >= retry_at_; }
  bool failing() const noexcept { return delay_ != Clock::duration{}; }
  // Forgets every failure: the next one waits kFirstDelay again.
  void reset() noexcept { delay_ = {}; }

 private:
  Clock::duration delay_{};  // the wait after the last failure; zero while none is noted
  Clock::time_point retry_at_;
};

}  // namespace qm
