#include "storage/lost_row_counter.h"

#include <utility>

namespace qm::storage {

std::optional<std::uint64_t> LostRowCounter::count_loss(Clock::time_point now) noexcept {
  ++unreported_;
  // A time point older than the last line (callers on several threads) is inside the
  // interval as well.
  if (last_report_ && now - *last_report_ < kLostRowReportInterval) return std::nullopt;
  last_report_ = now;
  return std::exchange(unreported_, 0);
}

}  // namespace qm::storage
