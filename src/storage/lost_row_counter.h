#pragma once

// Paces the lines about audit rows that could not be written. The first lost row is
// reported at once; later ones are counted, and the first loss a minute or more after the
// last line reports them all. A failing disk so gives one line a minute at most, and the
// lines together count every row lost.

#include <chrono>
#include <cstdint>
#include <optional>

namespace qm::storage {

inline constexpr std::chrono::minutes kLostRowReportInterval{1};

class LostRowCounter {
 public:
  using Clock = std::chrono::steady_clock;

  // Counts one row lost at `now`. When a line is due, gives the rows lost since the last
  // line (this one included) and counts afresh from there; otherwise nothing.
  std::optional<std::uint64_t> count_loss(Clock::time_point now) noexcept;

 private:
  std::optional<Clock::time_point> last_report_;
  std::uint64_t unreported_ = 0;
};

}  // namespace qm::storage
