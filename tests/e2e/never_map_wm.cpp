// never_map_wm: a window manager that never shows a window, as one does that keeps a
// program on a workspace out of view. It takes the root window's substructure redirect,
// prints "ready", then for every window that asks to be mapped prints one line
// "kept unmapped WINDOW NAME" and leaves it unmapped. Runs until it is killed; the X
// server then lets clients map their windows themselves again.

#include <xcb/xcb.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

namespace {

struct FreeWithFree {
  void operator()(void* memory) const noexcept { std::free(memory); }
};
struct Disconnect {
  void operator()(xcb_connection_t* connection) const noexcept { xcb_disconnect(connection); }
};
using Event = std::unique_ptr<xcb_generic_event_t, FreeWithFree>;

// The window's WM_NAME, or "?" when it has none or is already gone.
std::string window_name(xcb_connection_t* connection, xcb_window_t window) {
  const std::unique_ptr<xcb_get_property_reply_t, FreeWithFree> reply(xcb_get_property_reply(
      connection,
      xcb_get_property(connection, 0, window, XCB_ATOM_WM_NAME, XCB_GET_PROPERTY_TYPE_ANY, 0, 256),
      nullptr));
  if (!reply || xcb_get_property_value_length(reply.get()) <= 0) return "?";
  return {static_cast<const char*>(xcb_get_property_value(reply.get())),
          static_cast<std::size_t>(xcb_get_property_value_length(reply.get()))};
}

}  // namespace

int main() {
  const std::unique_ptr<xcb_connection_t, Disconnect> connection(xcb_connect(nullptr, nullptr));
  xcb_connection_t* const x = connection.get();
  if (xcb_connection_has_error(x) != 0) return 2;
  const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(x)).data->root;
  // Only one client at a time may hold the redirect: an error here means another manager.
  const std::uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT;
  const std::unique_ptr<xcb_generic_error_t, FreeWithFree> error(xcb_request_check(
      x, xcb_change_window_attributes_checked(x, root, XCB_CW_EVENT_MASK, &mask)));
  if (error) return 1;
  std::puts("ready");
  std::fflush(stdout);

  // Every other request that the redirect hands over (moves, resizes) is left undone too.
  while (const Event event{xcb_wait_for_event(x)}) {
    if ((event->response_type & 0x7F) != XCB_MAP_REQUEST) continue;
    const auto* request = reinterpret_cast<const xcb_map_request_event_t*>(event.get());
    std::printf("kept unmapped 0x%x %s\n", request->window,
                window_name(x, request->window).c_str());
    std::fflush(stdout);
  }
  return 1;  // the connection to the X server was lost
}
