#pragma once

// Console output shared by every thread of the program. Each line reaches its stream
// whole (one write(2) of the complete line under that stream's lock), so lines from the
// monitor, sound threads and notification threads never interleave mid-line.

#include <fmt/format.h>

#include <string_view>
#include <utility>

namespace qm::console {

enum class Stream { Out, Err };

// Writes `line` followed by a line feed. Never throws; a failed write is dropped.
void write_line(Stream stream, std::string_view line) noexcept;

// Writes `text` exactly as given (the caller supplies any line feed).
void write_raw(Stream stream, std::string_view text) noexcept;

template <class... Args>
void out(fmt::format_string<Args...> format, Args&&... args) {
  write_line(Stream::Out, fmt::format(format, std::forward<Args>(args)...));
}

template <class... Args>
void err(fmt::format_string<Args...> format, Args&&... args) {
  write_line(Stream::Err, fmt::format(format, std::forward<Args>(args)...));
}

}  // namespace qm::console
