// hostile_clipboard_owner MODE: owns CLIPBOARD and answers text requests badly, to test
// that readers stay bounded in time and size. Modes:
//   incr-forever      INCR with 64 KiB chunks that never end
//   trickle           INCR with one byte every half second, never ending
//   die-mid-transfer  INCR, one chunk, then the process exits
//   oversized         one property of 2 MiB (tests read with a lower size limit)
// Exits when another client takes the selection.

#include <unistd.h>
#include <xcb/xcb.h>

#include <array>
#include <cstdio>
#include <string>
#include <string_view>

#include "platform/linux/xcb_handles.h"

namespace {

using qm::platform::x11::Event;

constexpr std::uint8_t kEventType = 0x7f;

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: hostile_clipboard_owner MODE\n");
    return 64;
  }
  const std::string_view mode = argv[1];
  auto endpoint = qm::platform::x11::open_endpoint(nullptr, XCB_EVENT_MASK_NO_EVENT);
  if (!endpoint) return 1;
  xcb_connection_t* connection = endpoint->connection.get();
  const auto& atoms = endpoint->atoms;
  // Listed among the targets so that tests can tell this owner from any other.
  constexpr std::string_view kMarkName = "QM_HOSTILE_OWNER";
  const qm::platform::x11::Reply<xcb_intern_atom_reply_t> mark{xcb_intern_atom_reply(
      connection,
      xcb_intern_atom(connection, 0, static_cast<std::uint16_t>(kMarkName.size()),
                      kMarkName.data()),
      nullptr)};
  if (!mark) return 1;
  xcb_set_selection_owner(connection, endpoint->window, atoms.clipboard, XCB_CURRENT_TIME);
  xcb_flush(connection);

  const std::string chunk(std::size_t{64} << 10, 'x');
  while (const Event event{xcb_wait_for_event(connection)}) {
    const int type = event->response_type & kEventType;
    if (type == XCB_SELECTION_CLEAR) return 0;
    if (type == XCB_PROPERTY_NOTIFY) {
      const auto& notify = reinterpret_cast<const xcb_property_notify_event_t&>(*event);
      if (notify.state != XCB_PROPERTY_DELETE) continue;
      if (mode == "trickle") ::usleep(500'000);
      const std::uint32_t length = mode == "trickle" ? 1 : static_cast<std::uint32_t>(chunk.size());
      xcb_change_property(connection, XCB_PROP_MODE_REPLACE, notify.window, notify.atom,
                          atoms.utf8_string, 8, length, chunk.data());
      xcb_flush(connection);
      if (mode == "die-mid-transfer") return 0;
      continue;
    }
    if (type != XCB_SELECTION_REQUEST) continue;
    const auto& request = reinterpret_cast<const xcb_selection_request_event_t&>(*event);
    xcb_atom_t property = request.property;
    if (request.target == atoms.targets) {
      const std::array<xcb_atom_t, 3> offered{atoms.targets, atoms.utf8_string, mark->atom};
      xcb_change_property(connection, XCB_PROP_MODE_REPLACE, request.requestor, property,
                          XCB_ATOM_ATOM, 32, offered.size(), offered.data());
    } else if (request.target == atoms.utf8_string && mode == "oversized") {
      const std::string whole(std::size_t{2} << 20, 'y');
      xcb_change_property(connection, XCB_PROP_MODE_REPLACE, request.requestor, property,
                          atoms.utf8_string, 8, static_cast<std::uint32_t>(whole.size()),
                          whole.data());
    } else if (request.target == atoms.utf8_string) {
      const std::array<std::uint32_t, 1> mask{XCB_EVENT_MASK_PROPERTY_CHANGE};
      xcb_change_window_attributes(connection, request.requestor, XCB_CW_EVENT_MASK, mask.data());
      const std::array<std::uint32_t, 1> claimed_size{std::uint32_t{1} << 30};
      xcb_change_property(connection, XCB_PROP_MODE_REPLACE, request.requestor, property,
                          atoms.incr, 32, 1, claimed_size.data());
    } else {
      property = XCB_NONE;
    }
    xcb_selection_notify_event_t notify{};
    notify.response_type = XCB_SELECTION_NOTIFY;
    notify.time = request.time;
    notify.requestor = request.requestor;
    notify.selection = request.selection;
    notify.target = request.target;
    notify.property = property;
    xcb_send_event(connection, 0, request.requestor, XCB_EVENT_MASK_NO_EVENT,
                   reinterpret_cast<const char*>(&notify));
    xcb_flush(connection);
  }
  return 1;
}
