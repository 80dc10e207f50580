/*
 * Doubles the wait on each repeated failure, capped at 30 s (16 s becomes 30, not 32).
 */
#include "base/retry_backoff.h"

#include <algorithm>

namespace qm {

void RetryBackoff::note_failure(Clock::time_point now) noexcept {
  delay_ = failing() ? std::min<Clock::duration>(2 * delay_, kLongestDelay) : kFirstDelay;
  retry_at_ = now + delay_;
}

}  // namespace qm
