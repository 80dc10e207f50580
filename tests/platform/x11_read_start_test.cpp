// The start of an X11 clipboard read against a real X server (Xvfb), with the clipboard
// taken by another client at a precise point: this program's own xcb_get_selection_owner
// runs a test's step before it asks libxcb's. Runs inside the private desktop of
// qm_add_desktop_test.

#include <dlfcn.h>
#include <gtest/gtest.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <chrono>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <utility>

#include "platform/linux/x11_clipboard.h"
#include "platform/linux/x11_selection_server.h"
#include "platform/linux/xcb_handles.h"
#include "x11_peers.h"

namespace {

// The step to run before each owner query of the thread that set it.
thread_local std::function<void()>* before_owner_query = nullptr;

}  // namespace

// A definition in the executable takes precedence over libxcb's, so every owner query of
// this program, the clipboard's included, comes here.
extern "C" xcb_get_selection_owner_cookie_t xcb_get_selection_owner(xcb_connection_t* connection,
                                                                    xcb_atom_t selection) {
  using Query = xcb_get_selection_owner_cookie_t (*)(xcb_connection_t*, xcb_atom_t);
  static const auto libxcb_query =
      reinterpret_cast<Query>(::dlsym(RTLD_NEXT, "xcb_get_selection_owner"));
  if (before_owner_query != nullptr) {
    std::function<void()>* step = std::exchange(before_owner_query, nullptr);  // not within it
    (*step)();
    before_owner_query = step;
  }
  return libxcb_query(connection, selection);
}

namespace qm::platform {

// Names a write-back's outcome in failure messages.
void PrintTo(WriteBack outcome, std::ostream* out) {
  *out << (outcome == WriteBack::Written ? "Written" : "Superseded");
}

namespace {

// While it lives, `step` runs before each owner query of this thread.
class BeforeOwnerQueries {
 public:
  explicit BeforeOwnerQueries(std::function<void()> step) : step_(std::move(step)) {
    before_owner_query = &step_;
  }
  BeforeOwnerQueries(const BeforeOwnerQueries&) = delete;
  BeforeOwnerQueries& operator=(const BeforeOwnerQueries&) = delete;
  ~BeforeOwnerQueries() { before_owner_query = nullptr; }

 private:
  std::function<void()> step_;
};

// The X server's time now, from the notification of a change to a property of `clock`'s.
xcb_timestamp_t server_time(const x11::Endpoint& clock) {
  xcb_connection_t* connection = clock.connection.get();
  xcb_change_property(connection, XCB_PROP_MODE_APPEND, clock.window, clock.atoms.transfer_property,
                      XCB_ATOM_INTEGER, 32, 0, nullptr);
  xcb_flush(connection);
  while (const x11::Event event{xcb_wait_for_event(connection)}) {
    if ((event->response_type & 0x7f) == XCB_PROPERTY_NOTIFY) {
      return reinterpret_cast<const xcb_property_notify_event_t*>(event.get())->time;
    }
  }
  return XCB_CURRENT_TIME;
}

// Another program that holds the clipboard: a client of its own, serving from its thread.
std::unique_ptr<x11::SelectionServer> other_program(const std::string& text) {
  auto server = x11::SelectionServer::start(nullptr);
  if (!server) {
    ADD_FAILURE() << server.error().message;
    return nullptr;
  }
  const auto owned = (*server)->own(text);
  if (!owned || !*owned) ADD_FAILURE() << "the other program did not take the clipboard";
  return std::move(*server);
}

TEST(X11ReadStart, ClipboardTakenAgainJustBeforeTheRead_NeitherRestartsItNorCountsAfterIt) {
  // With a read limit of 2 s, so that a read that started over at every change would fail.
  auto opened = open_x11_clipboard(nullptr, {std::size_t{1} << 20, std::chrono::milliseconds{1000},
                                             std::chrono::milliseconds{2000}});
  ASSERT_TRUE(opened.has_value()) << opened.error().message;
  const std::unique_ptr<Clipboard> clipboard = std::move(*opened);
  const auto other = other_program("held by another program");
  ASSERT_NE(other, nullptr);
  {
    // A program that sets its clipboard again and again, each time just before we ask:
    // every change comes before the read it would disturb.
    const BeforeOwnerQueries taken_again([&] { (void)other->own("held by another program"); });
    const auto text = clipboard->read_text();
    ASSERT_TRUE(text.has_value()) << text.error().message;
    EXPECT_EQ(*text, "held by another program");
  }
  EXPECT_TRUE(clipboard->unchanged_since_last_read());
  const auto written = clipboard->write_back("rewritten");
  ASSERT_TRUE(written.has_value()) << written.error().message;
  EXPECT_EQ(*written, WriteBack::Written);
  EXPECT_EQ(test::xclip_get().bytes, "rewritten");
}

TEST(X11ReadStart, CopiedAsTheReadBegins_ItsTextIsReadAndItsRedactionWritten) {
  auto opened = open_clipboard();
  ASSERT_TRUE(opened.has_value()) << opened.error().message;
  const std::unique_ptr<Clipboard> clipboard = std::move(*opened);
  auto clock = x11::open_endpoint(nullptr, XCB_EVENT_MASK_PROPERTY_CHANGE);
  ASSERT_TRUE(clock.has_value()) << clock.error().message;
  const auto other = other_program("the first copy");
  ASSERT_NE(other, nullptr);
  {
    // The copy comes a server millisecond after whatever the read has done so far.
    bool copied = false;
    const BeforeOwnerQueries copy([&] {
      if (std::exchange(copied, true)) return;
      const xcb_timestamp_t now = server_time(*clock);
      while (server_time(*clock) <= now) ::usleep(200);
      (void)other->own("copied as the read began");
    });
    const auto text = clipboard->read_text();
    ASSERT_TRUE(text.has_value()) << text.error().message;
    EXPECT_EQ(*text, "copied as the read began");
  }
  // What was read is what the clipboard holds: its redaction replaces it.
  const auto written = clipboard->write_back("its redaction");
  ASSERT_TRUE(written.has_value()) << written.error().message;
  EXPECT_EQ(*written, WriteBack::Written);
  EXPECT_EQ(test::xclip_get().bytes, "its redaction");
}

}  // namespace
}  // namespace qm::platform
