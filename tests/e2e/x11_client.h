#pragma once

// What the end-to-end tests' small X clients share: the handles of the program's own X11
// layer, the root window's events and the name a window manager shows for a window.

#include <xcb/xcb.h>

#include <cstdint>
#include <string>

#include "platform/linux/xcb_handles.h"

namespace qm::test {

using platform::x11::Connection;
using platform::x11::Event;
using platform::x11::Reply;

// Selects `mask` of the root window's events; false when the X server refuses (only one
// client at a time may hold a redirect).
inline bool select_root_events(xcb_connection_t* connection, std::uint32_t mask) {
  const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
  const Reply<xcb_generic_error_t> error(xcb_request_check(
      connection,
      xcb_change_window_attributes_checked(connection, root, XCB_CW_EVENT_MASK, &mask)));
  return !error;
}

// The window's WM_NAME, or "?" when it has none or is already gone.
inline std::string window_name(xcb_connection_t* connection, xcb_window_t window) {
  const Reply<xcb_get_property_reply_t> reply(xcb_get_property_reply(
      connection,
      xcb_get_property(connection, 0, window, XCB_ATOM_WM_NAME, XCB_GET_PROPERTY_TYPE_ANY, 0, 256),
      nullptr));
  if (!reply || xcb_get_property_value_length(reply.get()) <= 0) return "?";
  return {static_cast<const char*>(xcb_get_property_value(reply.get())),
          static_cast<std::size_t>(xcb_get_property_value_length(reply.get()))};
}

}  // namespace qm::test
