/*
 * Test helpers that read the X server's clock through a client and stand up a second
 * selection-serving client. server_time appends nothing to the endpoint's transfer property and
 * returns the timestamp the server puts on the resulting PropertyNotify. server_time_after polls
 * that clock until it passes a given time. other_program reports its failures to the running test
 * instead of returning them.
 */
#include "x11_test_clients.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>

#include "platform/linux/x11_selection_reader.h"
#include "x11_peers.h"

namespace qm::test {

xcb_timestamp_t server_time(const platform::x11::Endpoint& clock) {
  xcb_connection_t* connection = clock.connection.get();
  xcb_change_property(connection, XCB_PROP_MODE_APPEND, clock.window, clock.atoms.transfer_property,
                      XCB_ATOM_INTEGER, 32, 0, nullptr);
  xcb_flush(connection);
  // Other events are dropped; the loop ends without a time only when xcb_wait_for_event returns
  // null, as it does once the connection has failed.
  while (const platform::x11::Event event{xcb_wait_for_event(connection)}) {
    // The high bit of response_type marks an event sent by another client, so it is masked off
    // before comparing the type.
    if ((event->response_type & 0x7f) == XCB_PROPERTY_NOTIFY) {
      return reinterpret_cast<const xcb_property_notify_event_t*>(event.get())->time;
    }
  }
  return XCB_CURRENT_TIME;
}

std::optional<xcb_timestamp_t> server_time_after(const platform::x11::Endpoint& clock,
                                                 xcb_timestamp_t earlier) {
  for (const auto give_up = std::chrono::steady_clock::now() + kPeerWait;
       std::chrono::steady_clock::now() < give_up;) {
    const xcb_timestamp_t now = server_time(clock);
    // XCB_CURRENT_TIME means the clock could not be read, so it is never returned as a later time.
    if (now != XCB_CURRENT_TIME && platform::x11::is_later(now, earlier)) return now;
    ::usleep(200);
  }
  return std::nullopt;
}

std::unique_ptr<platform::x11::SelectionServer> other_program(
    const std::optional<std::string>& text) {
  auto server = platform::x11::SelectionServer::start(nullptr);
  if (!server) {
    ADD_FAILURE() << server.error().message;
    return nullptr;
  }
  if (text) {
    const auto owned = (*server)->own(*text);
    if (!owned || !*owned) {
      ADD_FAILURE() << "the other program did not take the clipboard";
      return nullptr;
    }
  }
  return std::move(*server);
}

}  // namespace qm::test
