/*
 * Formats download progress lines and writes them to standard error. update stores the latest
 * figures and then either redraws one line in place, throttled by the injected clock, or writes a
 * plain line when the share done enters a new quarter. finish writes the final line once, and the
 * destructor ends an in-place line left unfinished.
 */
#include "ai/download_progress.h"

#include <fmt/format.h>
#include <unistd.h>

#include <utility>

#include "base/console.h"

namespace qm::ai {
namespace {

constexpr auto kRedrawInterval = std::chrono::milliseconds(100);

// Decimal units: 1500000 bytes gives "1.5 MB", and 999 gives "999 B".
std::string bytes_text(double bytes) {
  if (bytes >= 1e9) return fmt::format("{:.2f} GB", bytes / 1e9);
  if (bytes >= 1e6) return fmt::format("{:.1f} MB", bytes / 1e6);
  if (bytes >= 1e3) return fmt::format("{:.1f} kB", bytes / 1e3);
  return fmt::format("{:.0f} B", bytes);
}

}  // namespace

bool stderr_is_terminal() noexcept { return ::isatty(STDERR_FILENO) == 1; }

DownloadProgress::DownloadProgress(std::string name, bool redraw_in_place, Now now)
    : name_(std::move(name)), redraw_in_place_(redraw_in_place), now_(now), started_(now_()) {}

DownloadProgress::~DownloadProgress() {
  // A download that failed half-way still ends its line on a terminal.
  if (redraw_in_place_ && drawn_ && !finished_) console::write_raw(console::Stream::Err, "\n");
}

std::string DownloadProgress::describe(const std::string& name, std::uint64_t done,
                                       std::uint64_t total, Clock::duration elapsed) {
  const double seconds = std::chrono::duration<double>(elapsed).count();
  const double rate = seconds > 0 ? static_cast<double>(done) / seconds : 0.0;
  std::string line = fmt::format("Downloading {}: {}", name, bytes_text(static_cast<double>(done)));
  if (total > 0) {
    line += fmt::format(" / {} ({}%)", bytes_text(static_cast<double>(total)),
                        done >= total ? 100 : done * 100 / total);
  }
  line += fmt::format(", {}/s", bytes_text(rate));
  if (total > 0 && done < total && rate > 0) {
    // Remaining bytes over the average rate, rounded to whole seconds: 750 bytes left at 50 B/s
    // gives 15, shown as "0:15".
    const auto left = static_cast<long long>(static_cast<double>(total - done) / rate + 0.5);
    line += fmt::format(", {}:{:02} left", left / 60, left % 60);
  }
  return line;
}

void DownloadProgress::update(std::uint64_t done, std::uint64_t total) {
  done_ = done;
  total_ = total;
  const auto now = now_();
  if (redraw_in_place_) {
    // The first draw always happens; each later one waits until 100 ms have passed since the last.
    if (drawn_ && now - last_drawn_ < kRedrawInterval) return;
    last_drawn_ = now;
    drawn_ = true;
    // Erase to the end of the line so a shorter line leaves nothing behind.
    console::write_raw(console::Stream::Err,
                       "\r" + describe(name_, done, total, now - started_) + "\x1b[K");
    return;
  }
  // Quarters start at -1, so quarter 0 writes the start line; 300 of 1000 bytes gives quarter 1.
  // Quarter 4 is left to finish, and with an unknown total only the start line appears.
  const int quarter = total > 0 ? static_cast<int>(done * 4 / total) : 0;
  if (quarter <= quarters_written_ || quarter >= 4) return;
  quarters_written_ = quarter;
  console::write_line(console::Stream::Err, describe(name_, done, total, now - started_));
}

void DownloadProgress::finish() {
  if (finished_) return;
  finished_ = true;
  const auto line = describe(name_, done_, total_, now_() - started_);
  if (redraw_in_place_) {
    console::write_raw(console::Stream::Err, "\r" + line + "\x1b[K\n");
  } else {
    console::write_line(console::Stream::Err, line);
  }
}

}  // namespace qm::ai
