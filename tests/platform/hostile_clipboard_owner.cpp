// hostile_clipboard_owner MODE: owns CLIPBOARD and answers text requests badly, to test
// that readers stay bounded in time and size and take only the answer to their request.
// Modes:
//   incr-forever      INCR with 64 KiB chunks that never end
//   trickle           INCR with one byte every half second, never ending
//   die-mid-transfer  INCR, one chunk, then the process exits
//   oversized         one property of 2 MiB (tests read with a lower size limit)
//   late-answer       holds every text request; 1.5 s after the first one, a second
//                     connection (another client) takes CLIPBOARD, and when that one is
//                     asked for text it first answers the held requests with
//                     "stale text from the previous owner", waits 200 ms, then answers
//                     with "fresh text from the new owner"
// Exits when another client takes the selection.

#include <poll.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "platform/linux/xcb_handles.h"

namespace {

using qm::platform::x11::Endpoint;
using qm::platform::x11::Event;
using Clock = std::chrono::steady_clock;

constexpr std::uint8_t kEventType = 0x7f;
// Listed among the targets so that tests can tell this owner from any other.
constexpr std::string_view kMarkName = "QM_HOSTILE_OWNER";

std::optional<xcb_atom_t> intern(xcb_connection_t* connection, std::string_view name) {
  const qm::platform::x11::Reply<xcb_intern_atom_reply_t> reply{xcb_intern_atom_reply(
      connection,
      xcb_intern_atom(connection, 0, static_cast<std::uint16_t>(name.size()), name.data()),
      nullptr)};
  if (!reply) return std::nullopt;
  return reply->atom;
}

void take_clipboard(const Endpoint& endpoint) {
  xcb_set_selection_owner(endpoint.connection.get(), endpoint.window, endpoint.atoms.clipboard,
                          XCB_CURRENT_TIME);
  xcb_flush(endpoint.connection.get());
}

void offer_targets(const Endpoint& endpoint, const xcb_selection_request_event_t& request,
                   xcb_atom_t mark) {
  const std::array<xcb_atom_t, 3> offered{endpoint.atoms.targets, endpoint.atoms.utf8_string, mark};
  xcb_change_property(endpoint.connection.get(), XCB_PROP_MODE_REPLACE, request.requestor,
                      request.property, XCB_ATOM_ATOM, 32, offered.size(), offered.data());
}

void put_text(const Endpoint& endpoint, const xcb_selection_request_event_t& request,
              std::string_view text) {
  xcb_change_property(endpoint.connection.get(), XCB_PROP_MODE_REPLACE, request.requestor,
                      request.property, endpoint.atoms.utf8_string, 8,
                      static_cast<std::uint32_t>(text.size()), text.data());
}

void notify(const Endpoint& endpoint, const xcb_selection_request_event_t& request,
            xcb_atom_t property) {
  qm::platform::x11::notify_requestor(endpoint.connection.get(), request, property);
  xcb_flush(endpoint.connection.get());
}

int answer_badly(const Endpoint& endpoint, std::string_view mode, xcb_atom_t mark) {
  xcb_connection_t* connection = endpoint.connection.get();
  const auto& atoms = endpoint.atoms;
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
      offer_targets(endpoint, request, mark);
    } else if (request.target == atoms.utf8_string && mode == "oversized") {
      put_text(endpoint, request, std::string(std::size_t{2} << 20, 'y'));
    } else if (request.target == atoms.utf8_string) {
      const std::array<std::uint32_t, 1> mask{XCB_EVENT_MASK_PROPERTY_CHANGE};
      xcb_change_window_attributes(connection, request.requestor, XCB_CW_EVENT_MASK, mask.data());
      const std::array<std::uint32_t, 1> claimed_size{std::uint32_t{1} << 30};
      xcb_change_property(connection, XCB_PROP_MODE_REPLACE, request.requestor, property,
                          atoms.incr, 32, 1, claimed_size.data());
    } else {
      property = XCB_NONE;
    }
    notify(endpoint, request, property);
  }
  return 1;
}

int answer_late(const Endpoint& first, xcb_atom_t mark) {
  std::vector<xcb_selection_request_event_t> held;
  std::optional<Clock::time_point> hand_over_at;
  std::optional<Endpoint> second;
  for (;;) {
    std::array<pollfd, 2> waits{pollfd{xcb_get_file_descriptor(first.connection.get()), POLLIN, 0},
                                pollfd{-1, POLLIN, 0}};
    if (second) waits[1].fd = xcb_get_file_descriptor(second->connection.get());
    int timeout_ms = -1;
    if (hand_over_at && !second) {
      timeout_ms = static_cast<int>(std::max<std::chrono::milliseconds::rep>(
          std::chrono::ceil<std::chrono::milliseconds>(*hand_over_at - Clock::now()).count(), 0));
    }
    ::poll(waits.data(), waits.size(), timeout_ms);
    if (hand_over_at && !second && Clock::now() >= *hand_over_at) {
      auto opened = qm::platform::x11::open_endpoint(nullptr, XCB_EVENT_MASK_NO_EVENT);
      if (!opened) return 1;
      second = std::move(*opened);
      take_clipboard(*second);
    }
    while (const Event event{xcb_poll_for_event(first.connection.get())}) {
      if ((event->response_type & kEventType) != XCB_SELECTION_REQUEST) continue;
      const auto& request = reinterpret_cast<const xcb_selection_request_event_t&>(*event);
      if (request.target == first.atoms.targets) {
        offer_targets(first, request, mark);
        notify(first, request, request.property);
        continue;
      }
      held.push_back(request);
      if (!hand_over_at) hand_over_at = Clock::now() + std::chrono::milliseconds{1500};
    }
    if (!second) continue;
    while (const Event event{xcb_poll_for_event(second->connection.get())}) {
      const int type = event->response_type & kEventType;
      if (type == XCB_SELECTION_CLEAR) return 0;
      if (type != XCB_SELECTION_REQUEST) continue;
      const auto& request = reinterpret_cast<const xcb_selection_request_event_t&>(*event);
      if (request.target == second->atoms.targets) {
        offer_targets(*second, request, mark);
        notify(*second, request, request.property);
        continue;
      }
      for (const auto& late : held) {
        put_text(first, late, "stale text from the previous owner");
        notify(first, late, late.property);
      }
      if (!held.empty()) std::this_thread::sleep_for(std::chrono::milliseconds{200});
      held.clear();
      put_text(*second, request, "fresh text from the new owner");
      notify(*second, request, request.property);
    }
    if (xcb_connection_has_error(first.connection.get()) != 0) return 1;
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: hostile_clipboard_owner MODE\n");
    return 64;
  }
  const std::string_view mode = argv[1];
  auto endpoint = qm::platform::x11::open_endpoint(nullptr, XCB_EVENT_MASK_NO_EVENT);
  if (!endpoint) return 1;
  const auto mark = intern(endpoint->connection.get(), kMarkName);
  if (!mark) return 1;
  take_clipboard(*endpoint);
  if (mode == "late-answer") return answer_late(*endpoint, *mark);
  return answer_badly(*endpoint, mode, *mark);
}
