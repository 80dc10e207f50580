// watch_windows: watches the screen for windows being shown. Prints "ready" once it
// watches, then, when its standard input ends, one line "shown WINDOW NAME" for every
// window mapped on the root window in between, and ends. Before it reports it makes a
// round trip to the X server, so every window shown before its input ended is counted.

#include <poll.h>
#include <unistd.h>
#include <xcb/xcb.h>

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

void report(xcb_connection_t* connection, const Event& event) {
  if ((event->response_type & 0x7F) != XCB_MAP_NOTIFY) return;
  const auto* mapped = reinterpret_cast<const xcb_map_notify_event_t*>(event.get());
  std::printf("shown 0x%x %s\n", mapped->window, window_name(connection, mapped->window).c_str());
}

}  // namespace

int main() {
  const std::unique_ptr<xcb_connection_t, Disconnect> connection(xcb_connect(nullptr, nullptr));
  xcb_connection_t* const x = connection.get();
  if (xcb_connection_has_error(x) != 0) return 2;
  const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(x)).data->root;
  const std::uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
  const std::unique_ptr<xcb_generic_error_t, FreeWithFree> error(xcb_request_check(
      x, xcb_change_window_attributes_checked(x, root, XCB_CW_EVENT_MASK, &mask)));
  if (error) return 1;
  std::puts("ready");
  std::fflush(stdout);

  pollfd watched[] = {{xcb_get_file_descriptor(x), POLLIN, 0}, {STDIN_FILENO, POLLIN, 0}};
  for (;;) {
    if (::poll(watched, 2, -1) < 0) return 1;
    while (const Event event{xcb_poll_for_event(x)}) report(x, event);
    if (xcb_connection_has_error(x) != 0) return 1;
    if (watched[1].revents == 0) continue;
    char byte = 0;
    if (::read(STDIN_FILENO, &byte, 1) > 0) continue;
    break;
  }
  // The round trip: every event the server sent before answering is now queued.
  std::free(xcb_get_input_focus_reply(x, xcb_get_input_focus(x), nullptr));
  while (const Event event{xcb_poll_for_queued_event(x)}) report(x, event);
  return 0;
}
