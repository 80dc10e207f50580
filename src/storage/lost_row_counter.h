#pragma once

// Paces the lines about audit rows that could not be written. The first lost row of a
// failing period is reported at once; later ones are counted, and the first loss a minute
// or more after the last line reports them all. The first row written again ends the
// period and reports the rows counted since the last line, and so does an orderly exit.
// A failing disk so gives one line a minute at most, and the lines together count every
// row lost.

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

namespace qm::storage {

inline constexpr std::chrono::minutes kLostRowReportInterval{1};

class LostRowCounter {
 public:
  using Clock = std::chrono::steady_clock;

  // Counts one row lost at `now`. When a line is due, gives the rows lost since the last
  // line (this one included) and counts afresh from there; otherwise nothing.
  std::optional<std::uint64_t> count_loss(Clock::time_point now) noexcept;

  // Counts one row written: the failing period, if any, is over, so the next loss is
  // reported at once. Gives the rows lost since the last line when there are any.
  std::optional<std::uint64_t> count_write() noexcept;

  // The rows lost since the last line when there are any, counted afresh from there.
  std::optional<std::uint64_t> take_unreported() noexcept;

 private:
  std::optional<Clock::time_point> last_report_;
  std::uint64_t unreported_ = 0;
};

// "{rows} row(s) lost since the last report", the end of every line about lost rows.
std::string lost_since_last_report(std::uint64_t rows);

}  // namespace qm::storage
