#include "storage/lost_row_counter.h"

#include <fmt/format.h>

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

std::optional<std::uint64_t> LostRowCounter::count_write() noexcept {
  last_report_.reset();
  return take_unreported();
}

std::optional<std::uint64_t> LostRowCounter::take_unreported() noexcept {
  if (unreported_ == 0) return std::nullopt;
  return std::exchange(unreported_, 0);
}

std::string lost_since_last_report(std::uint64_t rows) {
  return fmt::format("{} {} lost since the last report", rows, rows == 1 ? "row" : "rows");
}

}  // namespace qm::storage
