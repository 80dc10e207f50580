// wm_delete WINDOW: sends WM_PROTOCOLS/WM_DELETE_WINDOW to WINDOW, as a window manager's
// close button does. Exit status 0 once the X server took the message.

#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>
#include <string_view>

#include "x11_client.h"

namespace {

using qm::test::Reply;

// Interns `name` with only_if_exists set to 0, so the server creates the atom if it does not exist
// yet. A failed request gives no reply, and the result is then XCB_NONE, which main treats as
// failure.
xcb_atom_t intern(xcb_connection_t* connection, std::string_view name) {
  const Reply<xcb_intern_atom_reply_t> reply(xcb_intern_atom_reply(
      connection,
      xcb_intern_atom(connection, 0, static_cast<std::uint16_t>(name.size()), name.data()),
      nullptr));
  return reply ? reply->atom : XCB_NONE;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) return 64;
  const qm::test::Connection connection(xcb_connect(nullptr, nullptr));
  if (xcb_connection_has_error(connection.get()) != 0) return 2;
  const xcb_atom_t protocols = intern(connection.get(), "WM_PROTOCOLS");
  const xcb_atom_t delete_window = intern(connection.get(), "WM_DELETE_WINDOW");
  if (protocols == XCB_NONE || delete_window == XCB_NONE) return 1;

  xcb_client_message_event_t message;
  // Zeroing first leaves every field not set below, padding included, at zero in the bytes that
  // are sent.
  std::memset(&message, 0, sizeof message);
  message.response_type = XCB_CLIENT_MESSAGE;
  message.format = 32;
  message.window = static_cast<xcb_window_t>(std::strtoul(argv[1], nullptr, 0));
  message.type = protocols;
  message.data.data32[0] = delete_window;
  // The second word of WM_DELETE_WINDOW's data is the timestamp slot.
  message.data.data32[1] = XCB_CURRENT_TIME;
  char bytes[32];
  // xcb_send_event takes the event as exactly 32 raw bytes.
  std::memcpy(bytes, &message, sizeof bytes);
  const Reply<xcb_generic_error_t> error(xcb_request_check(
      connection.get(), xcb_send_event_checked(connection.get(), 0, message.window, 0, bytes)));
  // Exit status 1 when the server reported an error for the send, for example a window that no
  // longer exists.
  return error ? 1 : 0;
}
