#pragma once

// Download progress on standard error: file name, bytes done and total, percent, rate
// and time left. On a terminal one line is redrawn in place at most ten times a second;
// otherwise a few plain lines are written (start, each quarter, end).

#include <chrono>
#include <cstdint>
#include <string>

namespace qm::ai {

class DownloadProgress {
 public:
  using Clock = std::chrono::steady_clock;

  using Now = Clock::time_point (*)();

  // `now` reads the clock (replaceable in tests).
  DownloadProgress(std::string name, bool redraw_in_place, Now now = &Clock::now);
  ~DownloadProgress();
  DownloadProgress(const DownloadProgress&) = delete;
  DownloadProgress& operator=(const DownloadProgress&) = delete;

  // `total` is 0 when unknown.
  void update(std::uint64_t done, std::uint64_t total);
  // Ends the display: the final figures, and the line ended on a terminal.
  void finish();

  // The text of one progress line, for `elapsed` time since the start.
  static std::string describe(const std::string& name, std::uint64_t done, std::uint64_t total,
                              Clock::duration elapsed);

 private:
  std::string name_;
  bool redraw_in_place_;
  Now now_;
  Clock::time_point started_;
  Clock::time_point last_drawn_{};
  std::uint64_t done_ = 0;
  std::uint64_t total_ = 0;
  int quarters_written_ = -1;  // plain-line mode: the last quarter reported
  bool drawn_ = false;
  bool finished_ = false;
};

// Whether standard error is a terminal.
bool stderr_is_terminal() noexcept;

}  // namespace qm::ai
