/*
 * Keeps at most one failing text, known by its digest, and paces it through retry_: holds_back
 * only waits on that digest until the back-off is due. The first failure of a text is printed at
 * once; repeats are counted and printed once a minute has passed since the last line. Any count
 * still unprinted is printed by forget, when another text arrives or a scan completes.
 */
#include "monitor/scan_failures.h"

#include "base/console.h"

namespace qm::monitor {

bool ScanFailures::holds_back(std::string_view digest, Clock::time_point now) const noexcept {
  // False while no text is failing, since an empty optional never equals a digest.
  return digest_ == digest && !retry_.due(now);
}

void ScanFailures::note_set_again(std::string_view digest) noexcept {
  if (digest_ == digest) retry_.reset();
}

void ScanFailures::note_text(std::string_view digest) {
  if (digest_ && *digest_ != digest) forget();
}

void ScanFailures::note_scan_completed() { forget(); }

void ScanFailures::note_failure(std::string_view digest, std::string_view what,
                                Clock::time_point now) {
  // A new failing text: the earlier text's unprinted count is printed by forget before this text's
  // first line.
  if (digest_ != digest) {
    forget();
    console::err("⚠️ Clipboard check failed: {}", what);
    digest_ = std::string(digest);
    reported_at_ = now;
  } else {
    ++unreported_;
    last_what_ = what;
    if (now - reported_at_ >= kScanFailureReportInterval) say_count(now);
  }
  retry_.note_failure(now);
}

void ScanFailures::forget() {
  // Passing reported_at_ keeps the report time unchanged, since the text is dropped right after.
  if (unreported_ > 0) say_count(reported_at_);
  digest_.reset();
  retry_.reset();
}

void ScanFailures::say_count(Clock::time_point now) {
  console::err("⚠️ Clipboard check failed again: {}; {} {} of this text since the last report",
               last_what_, unreported_, unreported_ == 1 ? "failure" : "failures");
  unreported_ = 0;
  reported_at_ = now;
}

}  // namespace qm::monitor
