#pragma once

// Console output shared by every thread of the program. Each line reaches its stream
// whole (one write(2) of the complete line under that stream's lock, or write_line_by's
// pieces under the same lock), so lines from the monitor, sound threads and notification
// threads never interleave mid-line.

#include <fmt/format.h>

#include <chrono>
#include <string_view>
#include <utility>

namespace qm::console {

enum class Stream { Out, Err };

// Writes `line` followed by a line feed. Never throws; a failed write is dropped.
void write_line(Stream stream, std::string_view line) noexcept;

// Writes `text` exactly as given (the caller supplies any line feed).
void write_raw(Stream stream, std::string_view text) noexcept;

// Writes `line` and a line feed under the stream's lock, like write_line, but waits until
// `deadline` at most: for the lock, which a thread whose write(2) waits may hold, and for
// room in the stream (a pipe nobody reads, a paused terminal) before each write of at
// most PIPE_BUF bytes. For the end of the process, which must come whatever the console
// does. Gives whether the whole line was written; a stream without a reader is given
// nothing, so that its SIGPIPE cannot end the process with another status.
bool write_line_by(Stream stream, std::string_view line,
                   std::chrono::steady_clock::time_point deadline) noexcept;

template <class... Args>
void out(fmt::format_string<Args...> format, Args&&... args) {
  write_line(Stream::Out, fmt::format(format, std::forward<Args>(args)...));
}

template <class... Args>
void err(fmt::format_string<Args...> format, Args&&... args) {
  write_line(Stream::Err, fmt::format(format, std::forward<Args>(args)...));
}

}  // namespace qm::console
