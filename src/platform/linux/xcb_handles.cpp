#include "platform/linux/xcb_handles.h"

#include <array>
#include <string>
#include <string_view>

#include "platform/clipboard.h"

namespace qm::platform::x11 {
namespace {

Result<Atoms> intern_atoms(xcb_connection_t* connection) {
  constexpr std::array<std::string_view, 6> kNames{
      "CLIPBOARD", "TARGETS", "UTF8_STRING", "text/plain;charset=utf-8", "INCR", "QM_CLIPBOARD"};
  std::array<xcb_intern_atom_cookie_t, kNames.size()> cookies{};
  for (std::size_t i = 0; i < kNames.size(); ++i) {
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
  return Atoms{atoms[0], atoms[1], atoms[2], atoms[3], atoms[4], atoms[5]};
}

}  // namespace

Result<Endpoint> open_endpoint(const char* display_name, std::uint32_t event_mask) {
  int screen_number = 0;
  Connection connection{xcb_connect(display_name, &screen_number)};
  if (xcb_connection_has_error(connection.get()) != 0) {
    return fail(std::string(kClipboardUnavailable));
  }
  xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(connection.get()));
  for (int i = 0; i < screen_number && screens.rem > 0; ++i) xcb_screen_next(&screens);
  if (screens.rem == 0) return fail(std::string(kClipboardUnavailable));
  const xcb_window_t root = screens.data->root;

  auto atoms = intern_atoms(connection.get());
  if (!atoms) return fail(std::string(kClipboardUnavailable));

  const xcb_window_t window = xcb_generate_id(connection.get());
  const std::array<std::uint32_t, 1> values{event_mask};
  // Input-only and never mapped: it exists only to own selections and receive properties.
  xcb_create_window(connection.get(), XCB_COPY_FROM_PARENT, window, root, 0, 0, 1, 1, 0,
                    XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, XCB_CW_EVENT_MASK,
                    values.data());
  if (xcb_flush(connection.get()) <= 0) return fail(std::string(kClipboardUnavailable));
  return Endpoint{std::move(connection), window, *atoms};
}

}  // namespace qm::platform::x11
