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
    last_text_read_.reset();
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
    if (!last_text_read_) return WriteBack::Superseded;
    // The owner's reply brings in every change that the server reported before it.
    const auto owner = reader_.owner();
    if (!owner) return fail(owner.error().message);
    if (reader_.owner_changed() || *owner != last_text_read_->owner) return WriteBack::Superseded;
    // Should the clipboard still be taken between this check and our write, the X server
    // refuses ours, as it was set after the read began.
    auto owned = own(text, last_text_read_->time);
    if (!owned) return fail(std::move(owned).error().message);
    return *owned ? WriteBack::Written : WriteBack::Superseded;
  }

  bool unchanged_since_last_read() override {
    const std::lock_guard guard(reader_lock_);
    return last_text_read_ && reader_.tracks_owner_changes() && !reader_.owner_changed();
  }

  bool tells_changes() override { return reader_.tracks_owner_changes(); }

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

  ReadResult<std::string> read_valid_text(Clock::time_point give_up) {
    try {
      for (;;) {
        const auto start = reader_.begin_read(give_up);
        if (!start) return Unexpected{start.error()};
        last_owner_ = start->owner;
        auto text = read_from_owner(*start, give_up);
        // Taken meanwhile: the new owner's text is read at once.
        if (!text && text.error().failure == ReadFailure::OwnerChanged && Clock::now() < give_up) {
          continue;
        }
        if (!text) return text;
        last_text_read_ = *start;
        return utf8::to_valid(std::move(*text));
      }
    } catch (const std::bad_alloc&) {
      // Memory may be short only for a while: asked again after a back-off.
      return Unexpected{
          ReadError{ReadFailure::OutOfMemory, "The clipboard text does not fit in memory."}};
    }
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
  // Where the last read that gave a text began; none after a failed read.
  std::optional<ReadStart> last_text_read_;
  xcb_window_t last_owner_ = XCB_NONE;  // the owner when the last read began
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
