// The serving side of the X11 clipboard against a real X server (Xvfb): writes that may
// not replace a newer copy, and writes given up on. Runs inside the private desktop of
// qm_add_desktop_test.

#include "platform/linux/x11_selection_server.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "x11_peers.h"

namespace qm::platform::x11 {
namespace {

// The X server's time now, from the notification of a change to a property of our own.
xcb_timestamp_t server_time() {
  auto endpoint = open_endpoint(nullptr, XCB_EVENT_MASK_PROPERTY_CHANGE);
  if (!endpoint) return XCB_CURRENT_TIME;
  xcb_connection_t* connection = endpoint->connection.get();
  xcb_change_property(connection, XCB_PROP_MODE_APPEND, endpoint->window,
                      endpoint->atoms.transfer_property, XCB_ATOM_INTEGER, 32, 0, nullptr);
  xcb_flush(connection);
  while (const Event event{xcb_wait_for_event(connection)}) {
    if ((event->response_type & 0x7f) == XCB_PROPERTY_NOTIFY) {
      return reinterpret_cast<const xcb_property_notify_event_t*>(event.get())->time;
    }
  }
  return XCB_CURRENT_TIME;
}

TEST(X11SelectionServer, WriteWithATime_IsRefusedWhenTheClipboardWasSetAfterIt) {
  auto server = SelectionServer::start(nullptr);
  ASSERT_TRUE(server.has_value()) << server.error().message;
  const xcb_timestamp_t read_began = server_time();
  ASSERT_NE(read_began, XCB_CURRENT_TIME);
  ::usleep(20'000);  // the server's clock counts milliseconds
  const test::TempFile newer("copied after the read began");
  test::xclip_set(newer);

  const auto refused = (*server)->own("redacted", read_began);
  ASSERT_TRUE(refused.has_value()) << refused.error().message;
  EXPECT_FALSE(*refused);
  EXPECT_EQ((*server)->owned_text(), nullptr);
  EXPECT_EQ(test::xclip_get().bytes, "copied after the read began");

  const auto taken = (*server)->own("redacted", server_time());
  ASSERT_TRUE(taken.has_value()) << taken.error().message;
  EXPECT_TRUE(*taken);
  EXPECT_EQ(test::xclip_get().bytes, "redacted");
}

TEST(X11SelectionServer, WriteNotTakenUpInTime_IsWithdrawnAndNeverLands) {
  // No time at all for the serving thread: most writes are given up on at once.
  auto server = SelectionServer::start(nullptr, std::chrono::milliseconds{0});
  ASSERT_TRUE(server.has_value()) << server.error().message;
  int withdrawn = 0;
  for (int i = 0; i < 30; ++i) {
    const std::string text = "write " + std::to_string(i);
    const auto owned = (*server)->own(text);
    ::usleep(5'000);  // time enough for a write still queued to land
    const auto serving = (*server)->owned_text();
    if (owned) {
      ASSERT_NE(serving, nullptr) << text;
      EXPECT_EQ(*serving, text);
    } else {
      ++withdrawn;
      EXPECT_TRUE(serving == nullptr || *serving != text) << text << " landed after it failed";
    }
  }
  EXPECT_GT(withdrawn, 0);
}

}  // namespace
}  // namespace qm::platform::x11
