// watch_windows: watches the screen for windows being shown. Prints "ready" once it
// watches, then, when its standard input ends, one line "shown WINDOW NAME" for every
// window mapped on the root window in between, and ends. Before it reports it makes a
// round trip to the X server, so every window shown before its input ended is counted.

#include <poll.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <cstdio>

#include "x11_client.h"

namespace {

using qm::test::Connection;
using qm::test::Event;

void report(xcb_connection_t* connection, const Event& event) {
  if ((event->response_type & 0x7F) != XCB_MAP_NOTIFY) return;
  const auto* mapped = reinterpret_cast<const xcb_map_notify_event_t*>(event.get());
  std::printf("shown 0x%x %s\n", mapped->window,
              qm::test::window_name(connection, mapped->window).c_str());
}

}  // namespace

int main() {
  const Connection connection(xcb_connect(nullptr, nullptr));
  xcb_connection_t* const x = connection.get();
  if (xcb_connection_has_error(x) != 0) return 2;
  if (!qm::test::select_root_events(x, XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY)) return 1;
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
  const qm::test::Reply<xcb_get_input_focus_reply_t> focus(
      xcb_get_input_focus_reply(x, xcb_get_input_focus(x), nullptr));
  while (const Event event{xcb_poll_for_queued_event(x)}) report(x, event);
  return 0;
}
