#pragma once

// Reads the text of the CLIPBOARD selection from whichever client owns it, through a
// connection used by one thread at a time. Bounded in time and size, because the owner
// is another program that may be slow, broken or hostile. Where the X server reports
// selection owners (the XFixes extension), it also tells whether CLIPBOARD has been
// taken since a read began, and a read during which it is taken ends at once, so that
// the new owner's text can be read without waiting behind the old one's.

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

// Why a read gave no text.
enum class ReadFailure {
  NoOwner,       // nobody owns the clipboard
  NoText,        // the owner offers no text (a picture, a list of files)
  TooLarge,      // the text is over the size limit
  OutOfMemory,   // the process could not hold the text
  Unresponsive,  // the owner did not answer, stopped sending, or took too long
  OwnerChanged,  // the clipboard was taken during the read
  Lost,          // the connection to the X server is gone
};

struct ReadError {
  ReadFailure failure;
  std::string message;
};

template <class T>
using ReadResult = Result<T, ReadError>;

// Where a read began: who owned the clipboard then, and the X server's time just after, so
// that the time is never earlier than that owner's taking of the clipboard.
struct ReadStart {
  xcb_window_t owner = XCB_NONE;
  xcb_timestamp_t time = XCB_CURRENT_TIME;
  // When that owner took the clipboard, as the X server reported it; XCB_CURRENT_TIME when
  // it did not (no XFixes, or taken before this reader was watching).
  xcb_timestamp_t owned_since = XCB_CURRENT_TIME;
};

// Whether X server time `a` comes after `b`. The server's clock counts milliseconds in 32
// bits and wraps; like the server, this takes the nearer of the two readings.
constexpr bool is_later(xcb_timestamp_t a, xcb_timestamp_t b) noexcept {
  return static_cast<std::int32_t>(a - b) > 0;
}

class SelectionReader {
 public:
  using Clock = std::chrono::steady_clock;

  // `endpoint`'s window must select property changes: they give the server's time.
  SelectionReader(Endpoint endpoint, const ReadLimits& limits);

  // Starts a read: the owner now (XCB_NONE when nobody owns CLIPBOARD) and the server's
  // time. A change of owner from here on counts for owner_changed(); one before the time
  // arrives starts over, until `give_up`.
  ReadResult<ReadStart> begin_read(Clock::time_point give_up);

  // Whether the owner lists `target` among its TARGETS. False when it lists none, or does
  // not answer in time (which does not make the read fail: the text may still come).
  ReadResult<bool> offers(xcb_atom_t target, Clock::time_point give_up);

  // When the owner says it took the clipboard: its answer to TIMESTAMP, which ICCCM owners
  // give (ask only an owner that offers it: some answer any target with their text).
  // Nothing when it does not say (it refuses, answers something else, or does not answer
  // in time, which does not make the read fail: the text may still come). Only a claim: a
  // broken or hostile owner may give any time.
  ReadResult<std::optional<xcb_timestamp_t>> claimed_owned_since(Clock::time_point give_up);

  // The owner's text in UTF-8 (not yet checked for well-formedness). It is asked for as
  // UTF8_STRING, text/plain;charset=utf-8, STRING and TEXT, in this order, until the owner
  // delivers one, and decoded by the type the owner gives its answer: STRING and TEXT as
  // UTF-8 when they are well-formed UTF-8 (as many programs send), else as ISO 8859-1.
  // Ends with OwnerChanged as soon as the clipboard is taken meanwhile.
  ReadResult<std::string> read_text(Clock::time_point give_up);

  // The owner of CLIPBOARD now (XCB_NONE when nobody owns it). Its reply also brings in
  // every event the server sent before it, so owner_changed() is up to date after it.
  ReadResult<xcb_window_t> owner();

  // Whether the X server tells this reader when CLIPBOARD is taken.
  bool tracks_owner_changes() const noexcept { return owner_change_event_.has_value(); }
  // Whether CLIPBOARD was taken (by a new owner, or by its owner again) or given up since
  // the last begin_read. Always true before the first read and once the connection is lost.
  bool owner_changed();

  // Whether the connection to the X server is gone: every later request fails.
  bool connection_lost() const;

  const Atoms& atoms() const noexcept { return endpoint_.atoms; }

 private:
  // The window of a request that was given up on, kept for a while so that the owner's
  // late answer still finds its window (an owner may end itself on the error of writing
  // to a window that is gone).
  struct RetiredWindow {
    xcb_window_t window;
    Clock::time_point until;
  };
  // The window of one request, a child of ours that no window manager sees. It is
  // destroyed on every way out of the request once the owner is done with it, and retired
  // otherwise.
  class RequestWindow {
   public:
    explicit RequestWindow(SelectionReader& reader);
    RequestWindow(const RequestWindow&) = delete;
    RequestWindow& operator=(const RequestWindow&) = delete;
    ~RequestWindow();
    xcb_window_t id() const noexcept { return id_; }
    // The owner will not write to it again.
    void owner_done() noexcept { owner_done_ = true; }

   private:
    SelectionReader& reader_;
    xcb_window_t id_;
    bool owner_done_ = false;
  };
  // The owner's answer to one request: its text, or nothing when it has no text of that
  // target.
  using Answer = std::optional<std::string>;
  // The property an owner answered a request with, read (and so deleted) up to
  // `max_units` 32-bit units; null when the owner refused the request.
  using Property = Reply<xcb_get_property_reply_t>;
  // Who last took the clipboard, and when, as the X server reported it.
  struct Ownership {
    xcb_window_t owner;
    xcb_timestamp_t since;
  };

  ReadResult<Property> request(xcb_atom_t target, RequestWindow& window, std::uint32_t max_units,
                               Clock::time_point give_up);
  // The owner's answer to a request for a short value, not a text: null also when it does
  // not answer in time or begins a transfer in chunks.
  ReadResult<Property> short_answer(xcb_atom_t target, std::uint32_t max_units,
                                    Clock::time_point give_up);
  ReadResult<Answer> convert(xcb_atom_t target, RequestWindow& window, Clock::time_point give_up);
  ReadResult<Answer> read_incremental(RequestWindow& window, Clock::time_point give_up);
  std::optional<std::string> decode(xcb_atom_t type, std::string bytes) const;
  bool is_text_type(xcb_atom_t type) const;
  // Why a wait for the owner ended without what it waited for.
  ReadError interrupted(const char* owner_failure) const;
  // Waits until an event satisfies `wanted`, `deadline` passes or (while `interruptible`)
  // the clipboard is taken. Every event is noted for owner_changed first; the others are
  // dropped.
  Event wait_for(Clock::time_point deadline, bool interruptible,
                 const std::function<bool(const xcb_generic_event_t&)>& wanted);
  void drain_events();
  void note(const xcb_generic_event_t& event);
  void retire(xcb_window_t window) noexcept;
  void destroy_expired_windows();

  Endpoint endpoint_;
  ReadLimits limits_;
  std::optional<std::uint8_t> owner_change_event_;  // the XFixes selection event's type
  bool owner_changed_ = true;                       // nothing was read yet
  std::optional<Ownership> last_reported_;          // the latest change the server reported
  std::uint32_t changes_from_request_ = 0;          // the first request whose changes count
  std::deque<RetiredWindow> retired_;               // oldest first
};

}  // namespace qm::platform::x11
