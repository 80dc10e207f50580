#pragma once

// RAII for the libxcb handles the X11 clipboard uses, and the few setup steps its two
// connections share.

#include <xcb/xcb.h>

#include <cstdlib>
#include <memory>

#include "base/result.h"

namespace qm::platform::x11 {

struct FreeWithFree {
  void operator()(void* memory) const noexcept { std::free(memory); }
};

// Replies, errors and events are malloc'ed by libxcb and freed by the caller.
template <class T>
using Reply = std::unique_ptr<T, FreeWithFree>;
using Event = std::unique_ptr<xcb_generic_event_t, FreeWithFree>;

struct Disconnect {
  void operator()(xcb_connection_t* connection) const noexcept { xcb_disconnect(connection); }
};
using Connection = std::unique_ptr<xcb_connection_t, Disconnect>;

// The atoms of the clipboard protocol, interned once per connection.
struct Atoms {
  xcb_atom_t clipboard = XCB_NONE;
  xcb_atom_t targets = XCB_NONE;
  xcb_atom_t utf8_string = XCB_NONE;
  xcb_atom_t text_plain_utf8 = XCB_NONE;  // "text/plain;charset=utf-8"
  xcb_atom_t string = XCB_ATOM_STRING;    // ISO 8859-1, predefined
  xcb_atom_t text = XCB_NONE;             // "TEXT": any text type the owner chooses
  xcb_atom_t incr = XCB_NONE;
  xcb_atom_t timestamp = XCB_NONE;          // "TIMESTAMP": when the owner took the selection
  xcb_atom_t transfer_property = XCB_NONE;  // where owners put what we ask for
};

// A connection with an unmapped window of its own that selects `event_mask`, ready for
// the clipboard protocol. The window goes away with the connection.
struct Endpoint {
  Connection connection;
  xcb_window_t root = XCB_NONE;
  xcb_window_t window = XCB_NONE;
  Atoms atoms;
};

// Connects to `display_name` (nullptr: $DISPLAY). Fails with the clipboard's
// "not supported" description when no X server can be reached.
Result<Endpoint> open_endpoint(const char* display_name, std::uint32_t event_mask);

// Tells the client that asked for a selection that its answer is in `property`
// (XCB_NONE: refused), as the selection's owner must after every request.
void notify_requestor(xcb_connection_t* connection, const xcb_selection_request_event_t& request,
                      xcb_atom_t property);

// Another unmapped window on the endpoint's connection that selects `event_mask`, a child
// of `parent` (the root window when none is given); the caller destroys it (or the
// connection's end does).
xcb_window_t create_hidden_window(const Endpoint& endpoint, std::uint32_t event_mask,
                                  xcb_window_t parent = XCB_NONE);

}  // namespace qm::platform::x11
