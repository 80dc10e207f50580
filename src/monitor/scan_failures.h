#pragma once

// The text whose scan keeps failing (a scan that runs out of memory on a large text, or
// any fault that repeats). Instead of on every tick, it is retried after a back-off, 1 s
// doubling to 30 s, as an owner that does not answer is asked again; another text, or the
// clipboard set again, ends the wait at once. Its first failure is said at once; later
// ones are counted and said at most once a minute, and a count not yet said is said when
// the text is done with (another text, or a scan that completes), so every failure is told.

#include <chrono>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "base/retry_backoff.h"

namespace qm::monitor {

inline constexpr std::chrono::minutes kScanFailureReportInterval{1};

class ScanFailures {
 public:
  using Clock = RetryBackoff::Clock;

  // Whether the scan of the text whose digest is `digest` waits at `now`: only that of
  // the failing text does, until its retry is due.
  bool holds_back(std::string_view digest, Clock::time_point now) const noexcept;

  // The clipboard was set again after it gave the text of `digest`: when that is the
  // failing text, whoever set it is asked for the text at once.
  void note_set_again(std::string_view digest) noexcept;

  // The clipboard gave the text of `digest`: any text but the failing one ends it.
  void note_text(std::string_view digest);

  // A scan completed: no text is failing any more.
  void note_scan_completed();

  // The scan of the text of `digest` failed at `now`, because of `what`.
  void note_failure(std::string_view digest, std::string_view what, Clock::time_point now);

 private:
  // Says the failures not said yet and forgets the failing text.
  void forget();
  void say_count(Clock::time_point now);

  std::optional<std::string> digest_;  // the failing text's; none while no scan fails
  RetryBackoff retry_;
  std::string last_what_;       // why its last failure happened
  std::size_t unreported_ = 0;  // its failures since the last line about it
  Clock::time_point reported_at_;
};

}  // namespace qm::monitor
