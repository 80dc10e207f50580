// The system clipboard on X11: the CLIPBOARD selection, reached through libxcb.
//
// Two connections, each with an unmapped window of its own: the reader's, used by the
// thread that calls read_text (one at a time), and the owner's, used only by the serving
// thread that answers other clients while we own the selection. An xcb connection has
// one event queue, so a connection shared by two waiting threads could hand one
// thread's events to the other.

#include "platform/linux/x11_clipboard.h"

#include <mutex>
#include <new>

#include "base/utf8.h"
#include "platform/linux/x11_selection_reader.h"
#include "platform/linux/x11_selection_server.h"

namespace qm::platform {
namespace {

class X11Clipboard final : public Clipboard {
 public:
  X11Clipboard(x11::SelectionReader reader, std::unique_ptr<x11::SelectionServer> server)
      : reader_(std::move(reader)), server_(std::move(server)) {}

  Result<std::string> read_text() override {
    const std::lock_guard guard(reader_lock_);
    // A change made from here on counts for the next read.
    reader_.forget_owner_changes();
    auto text = read_valid_text();
    last_read_succeeded_ = text.has_value();
    return text;
  }

  Status<> write_text(std::string_view text) override {
    try {
      return server_->own(std::string(text));
    } catch (const std::bad_alloc&) {
      return fail("The text to write does not fit in memory.");
    }
  }

  bool unchanged_since_last_read() override {
    const std::lock_guard guard(reader_lock_);
    return last_read_succeeded_ && reader_.tracks_owner_changes() && !reader_.owner_changed();
  }

  bool is_lost() override {
    const std::lock_guard guard(reader_lock_);
    return reader_.connection_lost() || server_->stopped();
  }

 private:
  Result<std::string> read_valid_text() {
    try {
      auto owner = reader_.owner();
      if (!owner) return fail(std::move(owner).error().message);
      if (*owner == XCB_NONE) return fail("Nothing owns the clipboard.");
      if (*owner == server_->window()) {
        // Our own write: no round trip through the X server.
        if (const auto text = server_->owned_text()) return utf8::to_valid(*text);
      }
      auto text = reader_.read_text();
      if (!text) return fail(std::move(text).error().message);
      return utf8::to_valid(std::move(*text));
    } catch (const std::bad_alloc&) {
      // A text the process cannot hold is treated like no text: the tick ends.
      return fail("The clipboard text does not fit in memory.");
    }
  }

  std::mutex reader_lock_;  // one read at a time on the reader's connection
  x11::SelectionReader reader_;
  bool last_read_succeeded_ = false;
  std::unique_ptr<x11::SelectionServer> server_;
};

}  // namespace

Result<std::unique_ptr<Clipboard>> open_x11_clipboard(const char* display_name,
                                                      const x11::ReadLimits& limits) {
  // The reader's transfers use windows of their own; its main window only hears of new
  // clipboard owners.
  auto reader_endpoint = x11::open_endpoint(display_name, XCB_EVENT_MASK_NO_EVENT);
  if (!reader_endpoint) return fail(std::move(reader_endpoint).error().message);
  auto server = x11::SelectionServer::start(display_name);
  if (!server) return fail(std::string(kClipboardUnavailable));
  return std::unique_ptr<Clipboard>{std::make_unique<X11Clipboard>(
      x11::SelectionReader(std::move(*reader_endpoint), limits), std::move(*server))};
}

Result<std::unique_ptr<Clipboard>> open_clipboard() { return open_x11_clipboard(nullptr); }

}  // namespace qm::platform
