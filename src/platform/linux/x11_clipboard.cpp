// The system clipboard on X11: the CLIPBOARD selection, reached through libxcb.
//
// Two connections, each with an unmapped window of its own: the reader's, used by the
// thread that calls read_text and write_back (one at a time), and the owner's, used only
// by the serving thread that answers other clients while we own the selection. An xcb
// connection has one event queue, so a connection shared by two waiting threads could
// hand one thread's events to the other.

#include "platform/linux/x11_clipboard.h"

#include <mutex>
#include <new>
#include <optional>

#include "base/utf8.h"
#include "platform/linux/read_pacing.h"
#include "platform/linux/x11_selection_reader.h"
#include "platform/linux/x11_selection_server.h"

namespace qm::platform {
namespace {

using x11::ReadError;
using x11::ReadFailure;
using x11::ReadResult;
using x11::ReadStart;
using Clock = std::chrono::steady_clock;

// When a copy on the clipboard was made: the time its owner took the clipboard.
struct CopyTime {
  enum class Source {
    Reported,  // by the X server
    Claimed,   // by the owner alone: a hint, which may be wrong
    Unknown,   // by nobody
  };
  Source source = Source::Unknown;
  xcb_timestamp_t time = XCB_CURRENT_TIME;
};

// The copy that a read gave, as a write-back over it needs to know it.
struct CopyRead {
  ReadStart start;
  CopyTime made;

  // What a write over this copy is stamped with: the time the copy was made where that is
  // known, else the time our read began.
  xcb_timestamp_t stamp() const noexcept {
    return made.source == CopyTime::Source::Unknown ? start.time : made.time;
  }
};

class X11Clipboard final : public Clipboard {
 public:
  X11Clipboard(x11::SelectionReader reader, std::unique_ptr<x11::SelectionServer> server,
               const x11::ReadLimits& limits, PacingClock pacing_clock)
      : reader_(std::move(reader)),
        pacing_(reader_.tracks_owner_changes()),
        pacing_clock_(std::move(pacing_clock)),
        server_(std::move(server)),
        read_time_limit_(limits.read_time_limit) {}

  Result<std::string> read_text() override {
    const std::lock_guard guard(reader_lock_);
    last_copy_.reset();
    if (const ReadError* standing =
            pacing_.standing_failure(owner_changed_since_read(), pacing_clock_())) {
      return fail(standing->message);  // asking again would only repeat it
    }
    auto text = read_valid_text(Clock::now() + read_time_limit_);
    if (!text) {
      pacing_.note_failure(text.error(), pacing_clock_());
      return fail(std::move(text).error().message);
    }
    pacing_.note_text();
    return std::move(*text);
  }

  Status<> write_text(std::string_view text) override {
    auto owned = own(text, XCB_CURRENT_TIME);
    if (!owned) return fail(std::move(owned).error().message);
    return Ok{};
  }

  Result<WriteBack> write_back(std::string_view text) override {
    const std::lock_guard guard(reader_lock_);
    if (!last_copy_) return WriteBack::Superseded;
    const auto set = set_since_read();
    if (!set) return fail(set.error().message);
    if (*set) return WriteBack::Superseded;
    // Stamped with the time the copy we read was made, the X server itself orders our write
    // and any later copy, whatever order they reach it in: it refuses ours when a copy
    // stamped later got there first, and takes such a copy over ours when it comes after.
    // The check above stays as a second guard, for a copy stamped in the same millisecond
    // as the one we read. (Stamped with our read's time, as when nobody tells when the copy
    // was made, a copy that reaches the server between that check and our write is
    // replaced, and one made before our read that comes after our write is refused.)
    auto owned = own(text, last_copy_->stamp());
    if (!owned) return fail(std::move(owned).error().message);
    if (*owned) return WriteBack::Written;
    if (last_copy_->made.source != CopyTime::Source::Claimed) return WriteBack::Superseded;
    return write_past_refused_claim(text);
  }

  bool unchanged_since_last_read() override {
    const std::lock_guard guard(reader_lock_);
    return last_copy_ && reader_.tracks_owner_changes() && !reader_.owner_changed();
  }

  bool tells_changes() override { return reader_.tracks_owner_changes(); }

  bool owner_unchanged_since_last_read() override {
    const std::lock_guard guard(reader_lock_);
    if (!last_copy_) return false;
    const auto set = set_since_read();
    return set && !*set;
  }

  bool is_lost() override {
    const std::lock_guard guard(reader_lock_);
    return reader_.connection_lost() || server_->stopped();
  }

 private:
  // Whether the clipboard has had a new owner since the last read began. Without reports
  // of new owners, only another owning window tells.
  bool owner_changed_since_read() {
    if (reader_.tracks_owner_changes()) return reader_.owner_changed();
    const auto owner = reader_.owner();
    return !owner || *owner != last_owner_;
  }

  // Whether the clipboard has been set since the last read began, as far as the X server
  // (where it reports new owners) or another owning window tells.
  Result<bool> set_since_read() {
    // The owner's reply brings in every change that the server reported before it.
    const auto owner = reader_.owner();
    if (!owner) return fail(owner.error().message);
    return reader_.owner_changed() || *owner != last_copy_->start.owner;
  }

  // Our write, stamped with the time the owner claimed for its copy, was refused: a copy
  // stamped later got there first, or the claim was older than the copy. Whatever the
  // owner says, a wrong claim must not keep its text in place where a write stamped with
  // our read's time would replace it.
  Result<WriteBack> write_past_refused_claim(std::string_view text) {
    const CopyRead& copy = *last_copy_;
    // Its claims are not used again while it owns the clipboard: a lie cannot hold us off.
    claims_ = OwnerClaims{copy.start.owner, OwnerClaims::State::Ignored};
    const auto set = set_since_read();
    if (!set) return fail(set.error().message);
    // Where the server reports new owners, none since the read means the claim was wrong.
    if (*set) return WriteBack::Superseded;
    if (!reader_.tracks_owner_changes()) {
      // Only the owner can tell that it copied again from the same window.
      const auto claim = reader_.claimed_owned_since(Clock::now() + read_time_limit_);
      if (claim && *claim && x11::is_later(**claim, copy.made.time)) return WriteBack::Superseded;
    }
    auto owned = own(text, copy.start.time);
    if (!owned) return fail(std::move(owned).error().message);
    return *owned ? WriteBack::Written : WriteBack::Superseded;
  }

  ReadResult<std::string> read_valid_text(Clock::time_point give_up) {
    try {
      for (;;) {
        const auto start = reader_.begin_read(give_up);
        if (!start) return Unexpected{start.error()};
        last_owner_ = start->owner;
        auto made = copy_time(*start, give_up);
        auto text = made ? read_from_owner(*start, give_up) : Unexpected{made.error()};
        // Taken meanwhile: the new owner's text is read at once.
        if (!text && text.error().failure == ReadFailure::OwnerChanged && Clock::now() < give_up) {
          continue;
        }
        if (!text) return text;
        std::string valid = utf8::to_valid(std::move(*text));
        last_copy_ = CopyRead{*start, *made};
        return valid;
      }
    } catch (const std::bad_alloc&) {
      // Memory may be short only for a while: asked again after a back-off.
      return Unexpected{
          ReadError{ReadFailure::OutOfMemory, "The clipboard text does not fit in memory."}};
    }
  }

  // When the copy that `start` found was made, as the X server reported it or else as its
  // owner claims it. Asked before the text: a copy made between the two is then stamped
  // with the earlier time, which makes a write over it refused rather than replace a text
  // that was not read.
  ReadResult<CopyTime> copy_time(const ReadStart& start, Clock::time_point give_up) {
    if (start.owned_since != XCB_CURRENT_TIME) {
      return CopyTime{CopyTime::Source::Reported, start.owned_since};
    }
    // Nobody to ask, or our own write.
    if (start.owner == XCB_NONE || start.owner == server_->window()) return CopyTime{};
    if (claims_.owner != start.owner) claims_ = OwnerClaims{start.owner};
    if (claims_.state == OwnerClaims::State::Unknown) {
      const auto offered = reader_.offers(reader_.atoms().timestamp, give_up);
      if (!offered) return Unexpected{offered.error()};
      claims_.state = *offered ? OwnerClaims::State::Offered : OwnerClaims::State::Ignored;
    }
    if (claims_.state == OwnerClaims::State::Ignored) return CopyTime{};
    auto claimed = reader_.claimed_owned_since(give_up);
    if (!claimed) return Unexpected{std::move(claimed).error()};
    // A claim later than our read is wrong, and so is none at all: this owner's claims
    // are not asked for again.
    if (!*claimed || x11::is_later(**claimed, start.time)) {
      claims_.state = OwnerClaims::State::Ignored;
      return CopyTime{};
    }
    return CopyTime{CopyTime::Source::Claimed, **claimed};
  }

  ReadResult<std::string> read_from_owner(const ReadStart& start, Clock::time_point give_up) {
    if (start.owner == XCB_NONE) {
      return Unexpected{ReadError{ReadFailure::NoOwner, "Nothing owns the clipboard."}};
    }
    if (start.owner == server_->window()) {
      // Our own write: no round trip through the X server.
      if (const auto text = server_->owned_text()) return *text;
    }
    return reader_.read_text(give_up);
  }

  Result<bool> own(std::string_view text, xcb_timestamp_t not_set_after) {
    try {
      return server_->own(std::string(text), not_set_after);
    } catch (const std::bad_alloc&) {
      return fail("The text to write does not fit in memory.");
    }
  }

  std::mutex reader_lock_;  // one read or write-back at a time on the reader's connection
  x11::SelectionReader reader_;
  x11::ReadPacing pacing_;
  PacingClock pacing_clock_;
  // The copy that the last read gave; none after a failed read.
  std::optional<CopyRead> last_copy_;
  xcb_window_t last_owner_ = XCB_NONE;  // the owner when the last read began
  // What the owning window's claims of when it copied are worth: asked for only where it
  // offers them, and no longer once one was missing or wrong. Forgotten once another
  // window owns the clipboard.
  struct OwnerClaims {
    enum class State { Unknown, Offered, Ignored };
    xcb_window_t owner = XCB_NONE;
    State state = State::Unknown;
  };
  OwnerClaims claims_;
  std::unique_ptr<x11::SelectionServer> server_;
  std::chrono::milliseconds read_time_limit_;
};

}  // namespace

Result<std::unique_ptr<Clipboard>> open_x11_clipboard(const char* display_name,
                                                      const x11::ReadLimits& limits,
                                                      PacingClock pacing_clock) {
  // The reader's transfers use windows of their own; its main window hears of new
  // clipboard owners, and of changes to its own property, which give the server's time.
  auto reader_endpoint = x11::open_endpoint(display_name, XCB_EVENT_MASK_PROPERTY_CHANGE);
  if (!reader_endpoint) return fail(std::move(reader_endpoint).error().message);
  auto server = x11::SelectionServer::start(display_name);
  if (!server) return fail(std::string(kClipboardUnavailable));
  return std::unique_ptr<Clipboard>{
      std::make_unique<X11Clipboard>(x11::SelectionReader(std::move(*reader_endpoint), limits),
                                     std::move(*server), limits, std::move(pacing_clock))};
}

Result<std::unique_ptr<Clipboard>> open_clipboard() { return open_x11_clipboard(nullptr); }

}  // namespace qm::platform
