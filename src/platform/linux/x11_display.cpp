/*
 * Checks that an X display is reachable: fails when DISPLAY is unset or empty, else connects and
 * fails, naming the display, if the connection reports an error.
 */
#include <xcb/xcb.h>

#include <cstdlib>
#include <string>

#include "platform/display.h"
#include "platform/linux/xcb_handles.h"

namespace qm::platform {

Status<> check_display() {
  const char* name = std::getenv("DISPLAY");
  if (name == nullptr || *name == '\0') return fail("no X display is set (DISPLAY is empty)");
  int screen = 0;
  // With a null name, xcb_connect reads DISPLAY itself, so it uses the name checked above.
  const x11::Connection connection(xcb_connect(nullptr, &screen));
  if (xcb_connection_has_error(connection.get()) != 0) {
    return fail("cannot connect to the X display \"" + std::string(name) + "\"");
  }
  return Ok{};
}

}  // namespace qm::platform
