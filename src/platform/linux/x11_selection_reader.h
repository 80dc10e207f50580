#pragma once

// Reads the text of the CLIPBOARD selection from whichever client owns it, through a
// connection used by one thread at a time. Bounded in time and size, because the owner
// is another program that may be slow, broken or hostile.

#include <chrono>
#include <cstddef>
#include <functional>
#include <string>

#include "base/result.h"
#include "platform/linux/xcb_handles.h"

namespace qm::platform::x11 {

// What one read may cost at most.
struct ReadLimits {
  std::size_t max_text_bytes = std::size_t{64} << 20;
  // How long the owner may take for its answer, and then for each chunk of a large text.
  std::chrono::milliseconds owner_answer_timeout{1000};
  // How long one whole read may take, however steadily the owner sends.
  std::chrono::milliseconds read_time_limit{10000};
};

class SelectionReader {
 public:
  SelectionReader(Endpoint endpoint, const ReadLimits& limits)
      : endpoint_(std::move(endpoint)), limits_(limits) {}

  // The window that owns CLIPBOARD now (XCB_NONE when nobody does).
  Result<xcb_window_t> owner();

  // The raw bytes of the owner's text, as UTF8_STRING or else text/plain;charset=utf-8.
  Result<std::string> read_bytes();

 private:
  using Clock = std::chrono::steady_clock;
  enum class Answer { Delivered, Refused };

  Result<Answer> convert(xcb_atom_t target, Clock::time_point give_up, std::string& bytes);
  Result<Ok> read_incremental(Clock::time_point give_up, std::string& bytes);
  // Waits until an event satisfies `wanted` (others are dropped) or `deadline` passes.
  Event wait_for(Clock::time_point deadline,
                 const std::function<bool(const xcb_generic_event_t&)>& wanted);
  bool is_text_type(xcb_atom_t type) const;

  Endpoint endpoint_;
  ReadLimits limits_;
};

}  // namespace qm::platform::x11
