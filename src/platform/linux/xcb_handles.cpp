/*
 * Opens the X connection the clipboard works on: it connects, finds the chosen screen's root,
 * interns the protocol atoms, then creates an unmapped input-only window and flushes. Every
 * failure on that path reports the same clipboard-unavailable text, so callers cannot tell which
 * step failed. notify_requestor builds the SelectionNotify that closes each selection request, and
 * create_hidden_window makes the windows that own selections or receive properties.
 */
#include "platform/linux/xcb_handles.h"

#include <array>
#include <string>
#include <string_view>

#include "platform/clipboard.h"

namespace qm::platform::x11 {
namespace {

Result<Atoms> intern_atoms(xcb_connection_t* connection) {
  constexpr std::array<std::string_view, 8> kNames{
      "CLIPBOARD", "TARGETS", "UTF8_STRING", "text/plain;charset=utf-8",
      "TEXT",      "INCR",    "TIMESTAMP",   "QM_CLIPBOARD"};
  // All eight requests go out before any reply is read, so their round trips overlap instead of
  // following one another.
  std::array<xcb_intern_atom_cookie_t, kNames.size()> cookies{};
  for (std::size_t i = 0; i < kNames.size(); ++i) {
    // With only_if_exists 0 the server creates any atom it does not know yet, so each successful
    // reply names an atom.
    cookies[i] = xcb_intern_atom(connection, 0, static_cast<std::uint16_t>(kNames[i].size()),
                                 kNames[i].data());
  }
  std::array<xcb_atom_t, kNames.size()> atoms{};
  for (std::size_t i = 0; i < kNames.size(); ++i) {
    const Reply<xcb_intern_atom_reply_t> reply{
        xcb_intern_atom_reply(connection, cookies[i], nullptr)};
    if (!reply) return fail("The X server did not intern " + std::string(kNames[i]) + ".");
    atoms[i] = reply->atom;
  }
  Atoms interned;
  // The indexes follow the order of kNames; STRING is predefined and keeps its default in Atoms.
  interned.clipboard = atoms[0];
  interned.targets = atoms[1];
  interned.utf8_string = atoms[2];
  interned.text_plain_utf8 = atoms[3];
  interned.text = atoms[4];
  interned.incr = atoms[5];
  interned.timestamp = atoms[6];
  interned.transfer_property = atoms[7];
  return interned;
}

}  // namespace

Result<Endpoint> open_endpoint(const char* display_name, std::uint32_t event_mask) {
  int screen_number = 0;
  Connection connection{xcb_connect(display_name, &screen_number)};
  if (xcb_connection_has_error(connection.get()) != 0) {
    return fail(std::string(kClipboardUnavailable));
  }
  xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(connection.get()));
  // xcb_connect sets screen_number from the display name, e.g. ":0.1" gives 1 and skips one
  // screen; a number past the last screen leaves rem at 0.
  for (int i = 0; i < screen_number && screens.rem > 0; ++i) xcb_screen_next(&screens);
  if (screens.rem == 0) return fail(std::string(kClipboardUnavailable));
  const xcb_window_t root = screens.data->root;

  auto atoms = intern_atoms(connection.get());
  if (!atoms) return fail(std::string(kClipboardUnavailable));

  Endpoint endpoint{std::move(connection), root, XCB_NONE, *atoms};
  endpoint.window = create_hidden_window(endpoint, event_mask);
  // The window's creation would otherwise wait in the output buffer; a result of 0 or less means
  // the connection failed.
  if (xcb_flush(endpoint.connection.get()) <= 0) return fail(std::string(kClipboardUnavailable));
  return endpoint;
}

void notify_requestor(xcb_connection_t* connection, const xcb_selection_request_event_t& request,
                      xcb_atom_t property) {
  xcb_selection_notify_event_t notify{};
  notify.response_type = XCB_SELECTION_NOTIFY;
  notify.time = request.time;
  notify.requestor = request.requestor;
  notify.selection = request.selection;
  notify.target = request.target;
  notify.property = property;
  // With propagate 0 and an empty mask, the event goes to the client that created the requestor
  // window.
  xcb_send_event(connection, 0, request.requestor, XCB_EVENT_MASK_NO_EVENT,
                 reinterpret_cast<const char*>(&notify));
}

xcb_window_t create_hidden_window(const Endpoint& endpoint, std::uint32_t event_mask,
                                  xcb_window_t parent) {
  xcb_connection_t* connection = endpoint.connection.get();
  const xcb_window_t window = xcb_generate_id(connection);
  const std::array<std::uint32_t, 1> values{event_mask};
  // Input-only and never mapped: it exists only to own selections and receive properties.
  xcb_create_window(
      connection, XCB_COPY_FROM_PARENT, window, parent == XCB_NONE ? endpoint.root : parent, 0, 0,
      1, 1, 0, XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, XCB_CW_EVENT_MASK, values.data());
  return window;
}

}  // namespace qm::platform::x11
