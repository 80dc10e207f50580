#pragma once

// Reads the text of the CLIPBOARD selection from whichever client owns it, through a
// connection used by one thread at a time. Bounded in time and size, because the owner
// is another program that may be slow, broken or hostile. Where the X server reports
// selection owners (the XFixes extension), it also tells whether CLIPBOARD has been
// taken since a given moment, so that an unchanged clipboard need not be read again.

#include <xcb/xcb.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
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
  SelectionReader(Endpoint endpoint, const ReadLimits& limits);

  // The window that owns CLIPBOARD now (XCB_NONE when nobody does).
  Result<xcb_window_t> owner();

  // The owner's text in UTF-8 (not yet checked for well-formedness). It is asked for as
  // UTF8_STRING, text/plain;charset=utf-8, STRING and TEXT, in this order, until the owner
  // delivers one, and decoded by the type the owner gives its answer (STRING is ISO 8859-1).
  Result<std::string> read_text();

  // Whether the X server tells this reader when CLIPBOARD is taken.
  bool tracks_owner_changes() const noexcept { return owner_change_event_.has_value(); }
  // Whether CLIPBOARD was taken (by a new owner, or by its owner again) or given up since
  // the last forget_owner_changes. Always true once the connection is lost.
  bool owner_changed();
  // Starts a new period for owner_changed; called right before a read, so that a change
  // made during the read counts for the next one.
  void forget_owner_changes();

  // Whether the connection to the X server is gone: every later request fails.
  bool connection_lost() const;

 private:
  using Clock = std::chrono::steady_clock;
  // The window of a request that was given up on, kept for a while so that the owner's
  // late answer still finds its window (an owner may end itself on the error of writing
  // to a window that is gone).
  struct RetiredWindow {
    xcb_window_t window;
    Clock::time_point until;
  };

  // The owner's answer to one request on `window`: its text, or nothing when the owner
  // has no text of that target.
  Result<std::optional<std::string>> convert(xcb_atom_t target, xcb_window_t window,
                                             Clock::time_point give_up);
  Result<std::string> read_incremental(xcb_window_t window, Clock::time_point give_up,
                                       xcb_atom_t& type);
  std::optional<std::string> decode(xcb_atom_t type, std::string bytes) const;
  bool is_text_type(xcb_atom_t type) const;
  // Waits until an event satisfies `wanted` or `deadline` passes. Every event is noted for
  // owner_changed first; the others are dropped.
  Event wait_for(Clock::time_point deadline,
                 const std::function<bool(const xcb_generic_event_t&)>& wanted);
  void drain_events();
  void note(const xcb_generic_event_t& event);
  void retire(xcb_window_t window);
  void destroy_expired_windows();

  Endpoint endpoint_;
  ReadLimits limits_;
  std::optional<std::uint8_t> owner_change_event_;  // the XFixes selection event's type
  bool owner_changed_ = true;                       // nothing was read yet
  std::deque<RetiredWindow> retired_;               // oldest first
};

}  // namespace qm::platform::x11
