// never_map_wm: a window manager that never shows a window, as one does that keeps a
// program on a workspace out of view. It takes the root window's substructure redirect,
// prints "ready", then for every window that asks to be mapped prints one line
// "kept unmapped WINDOW NAME" and leaves it unmapped. Runs until it is killed; the X
// server then lets clients map their windows themselves again.

#include <xcb/xcb.h>

#include <cstdio>

#include "x11_client.h"

int main() {
  const qm::test::Connection connection(xcb_connect(nullptr, nullptr));
  xcb_connection_t* const x = connection.get();
  if (xcb_connection_has_error(x) != 0) return 2;
  // Only one client at a time may hold the redirect: a refusal means another manager.
  if (!qm::test::select_root_events(x, XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT)) return 1;
  std::puts("ready");
  std::fflush(stdout);

  // Every other request that the redirect hands over (moves, resizes) is left undone too.
  while (const qm::test::Event event{xcb_wait_for_event(x)}) {
    if ((event->response_type & 0x7F) != XCB_MAP_REQUEST) continue;
    const auto* request = reinterpret_cast<const xcb_map_request_event_t*>(event.get());
    std::printf("kept unmapped 0x%x %s\n", request->window,
                qm::test::window_name(x, request->window).c_str());
    std::fflush(stdout);
  }
  return 1;  // the connection to the X server was lost
}
