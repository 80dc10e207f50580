#pragma once

// Pieces that the X11 clipboard tests share: the X server's clock as a client reads it,
// another program that owns the clipboard from a thread of its own, and the names of
// write-back outcomes in failure messages.

#include <xcb/xcb.h>

#include <chrono>
#include <memory>
#include <optional>
#include <ostream>
#include <string>

#include "platform/clipboard.h"
#include "platform/linux/x11_selection_reader.h"
#include "platform/linux/x11_selection_server.h"
#include "platform/linux/xcb_handles.h"

namespace qm::platform {

inline void PrintTo(WriteBack outcome, std::ostream* out) {
  *out << (outcome == WriteBack::Written ? "Written" : "Superseded");
}

}  // namespace qm::platform

namespace qm::test {

// The program's size limit, with time enough for a sanitized build on a busy machine: for
// tests where what counts is the text that crosses, not how fast.
inline const platform::x11::ReadLimits kRoomyReadLimits{
    platform::x11::ReadLimits{}.max_text_bytes, std::chrono::seconds{60}, std::chrono::minutes{5}};

// The X server's time now, from the notification of a change to a property of `clock`'s
// window (which selects property changes); XCB_CURRENT_TIME when the connection is gone.
xcb_timestamp_t server_time(const platform::x11::Endpoint& clock);

// A server time later than `earlier`; nothing when the server's clock does not get there
// within kPeerWait.
std::optional<xcb_timestamp_t> server_time_after(const platform::x11::Endpoint& clock,
                                                 xcb_timestamp_t earlier);

// Another program on $DISPLAY, a client of its own that serves from its thread; with a
// text, it holds the clipboard with it. Null (and a failure of the test) when it cannot.
std::unique_ptr<platform::x11::SelectionServer> other_program(
    const std::optional<std::string>& text = std::nullopt);

}  // namespace qm::test
