// hostile_clipboard_owner MODE [FILE]: owns CLIPBOARD and answers text requests badly or
// oddly, to test that readers stay bounded in time and size, take only the answer to
// their request, and ask an owner no more often than they need. Modes:
//   incr-forever      INCR with 64 KiB chunks that never end
//   trickle           INCR with one byte every half second, never ending
//   die-mid-transfer  INCR, one chunk, then the process exits
//   oversized         one property of 2 MiB (tests read with a lower size limit)
//   silent            never answers a text request
//   image-only        answers every text request with PNG bytes, typed image/png
//   string-only       answers STRING requests with FILE's bytes typed STRING, refuses others
//   text-only         answers TEXT requests with FILE's bytes typed TEXT, refuses others
//   image-then-string answers UTF8_STRING with INCR whose first chunk is PNG bytes, STRING
//                     with FILE's bytes; refuses the others
//   hand-over         at the first text request, a second connection (another client) takes
//                     CLIPBOARD and serves "text of the new owner"; once it owns it, the
//                     request is answered with "text of the old owner"
//   late-answer       holds every text request; on SIGUSR1 a second connection takes
//                     CLIPBOARD, and when that one is asked for text it first answers the held
//                     requests with "stale text from the previous owner", waits 200 ms, then
//                     answers with "fresh text from the new owner". A late answer that meets
//                     an X error (the requestor's window is gone) ends the process with status
//                     3, as Xlib's default error handler would.
//   copy-again        serves FILE's bytes as UTF8_STRING; right after it has answered the
//                     first text request, a server millisecond later, takes CLIPBOARD again
//                     from the same window (stamped CurrentTime) and serves "copied again from
//                     the same window", as an editor does for a second copy; it stays
//                     connected when another client takes the clipboard
//   copy-again-stamped-early
//                     the same, but the new ownership is stamped with a time of the server
//                     from before any request: a toolkit stamps a copy with the time of the
//                     key press that asked for it, which can precede a read of the last copy
//   incr-end-typed-incr, incr-end-typed-atom
//                     answers UTF8_STRING with INCR: FILE's bytes in two chunks, then the
//                     empty chunk that ends the transfer typed INCR or ATOM (format 32)
//   incr-first-chunk-vanishes, incr-second-chunk-vanishes
//                     answers UTF8_STRING with INCR: FILE's bytes in two chunks, of which
//                     the first or the second is deleted again as soon as it is written, so
//                     that the requestor finds no property; then, on SIGUSR1, writes one
//                     more chunk to the requestor's window and says "late chunk delivered"
//                     or "late chunk failed with X error N"
//   claims-future, claims-too-early, claims-drifting
//                     serve FILE's bytes as UTF8_STRING, but answer TIMESTAMP wrongly: an
//                     hour after the real time of their copy, a time before it, or a time
//                     before it that is a millisecond later at each answer; they stay
//                     connected when another client takes the clipboard
// Every mode answers TARGETS, and TIMESTAMP with the time it took CLIPBOARD (ICCCM), unless
// the mode says otherwise. Every text request (any other target) is reported on standard
// output as a line "request TARGET top-level" or "request TARGET nested", by whether the
// requestor's window is a child of the root window, which window managers see. Progress
// goes to standard error: "owns WINDOW" each time one of its windows has taken CLIPBOARD,
// "taken again" once a copy-again mode holds its second copy. Except in the modes that stay
// connected, it exits when another client takes the selection.

#include <poll.h>
#include <signal.h>
#include <sys/signalfd.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <deque>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "platform/linux/xcb_handles.h"

namespace {

using qm::platform::x11::Endpoint;
using qm::platform::x11::Event;
using qm::platform::x11::Reply;
using namespace std::string_view_literals;

constexpr std::uint8_t kEventType = 0x7f;
// Listed among the targets so that tests can tell this owner from any other.
constexpr std::string_view kMarkName = "QM_HOSTILE_OWNER";
constexpr std::string_view kPngBytes = "\x89PNG\r\n\x1A\n\0\0\0\rIHDR"sv;
constexpr std::string_view kCopiedAgain = "copied again from the same window";

std::optional<xcb_atom_t> intern(xcb_connection_t* connection, std::string_view name) {
  const Reply<xcb_intern_atom_reply_t> reply{xcb_intern_atom_reply(
      connection,
      xcb_intern_atom(connection, 0, static_cast<std::uint16_t>(name.size()), name.data()),
      nullptr)};
  if (!reply) return std::nullopt;
  return reply->atom;
}

struct Owner {
  Endpoint endpoint;
  xcb_atom_t mark = XCB_NONE;
  xcb_atom_t image_png = XCB_NONE;
  std::string text;  // what it serves: FILE's bytes, until a copy-again mode copies again
  xcb_window_t clock_window = XCB_NONE;  // whose property changes tell the server's time
  xcb_timestamp_t key_press_time = XCB_CURRENT_TIME;  // copy-again-stamped-early's stamp
  xcb_timestamp_t owned_since = XCB_CURRENT_TIME;     // when it took CLIPBOARD last
  xcb_timestamp_t before_owning = XCB_CURRENT_TIME;   // a server time before that
  std::size_t time_answers = 0;                       // TIMESTAMP requests answered
  int usr1 = -1;  // readable on SIGUSR1, in the modes that wait for it
  bool copied_again = false;
  std::size_t chunks_sent = 0;  // of the INCR transfer under way
  std::deque<Event> pending;    // events that came while it waited for the time

  xcb_connection_t* connection() const { return endpoint.connection.get(); }
  const qm::platform::x11::Atoms& atoms() const { return endpoint.atoms; }
};

bool read_file(const char* path, std::string& bytes) {
  std::FILE* file = std::fopen(path, "rb");
  if (file == nullptr) return false;
  std::array<char, 4096> buffer{};
  for (std::size_t got = 0; (got = std::fread(buffer.data(), 1, buffer.size(), file)) > 0;) {
    bytes.append(buffer.data(), got);
  }
  std::fclose(file);
  return true;
}

void progress(const char* step) {
  std::fprintf(stderr, "%s\n", step);
  std::fflush(stderr);
}

// Whether `endpoint`'s window owns CLIPBOARD now; the reply also means that the X server
// has handled everything sent on `endpoint` before it.
bool owns_clipboard(const Endpoint& endpoint) {
  xcb_connection_t* connection = endpoint.connection.get();
  const Reply<xcb_get_selection_owner_reply_t> reply{xcb_get_selection_owner_reply(
      connection, xcb_get_selection_owner(connection, endpoint.atoms.clipboard), nullptr)};
  return reply && reply->owner == endpoint.window;
}

// Takes CLIPBOARD stamped with `time`, and says so once the X server has granted it.
bool take_clipboard(const Endpoint& endpoint, xcb_timestamp_t time = XCB_CURRENT_TIME) {
  xcb_set_selection_owner(endpoint.connection.get(), endpoint.window, endpoint.atoms.clipboard,
                          time);
  if (!owns_clipboard(endpoint)) return false;
  std::fprintf(stderr, "owns %u\n", endpoint.window);
  std::fflush(stderr);
  return true;
}

// The X server's time now, from the notification of a change to a property of the clock
// window; events that come meanwhile are kept for later.
xcb_timestamp_t server_time(Owner& owner) {
  xcb_connection_t* connection = owner.connection();
  xcb_change_property(connection, XCB_PROP_MODE_APPEND, owner.clock_window,
                      owner.atoms().transfer_property, XCB_ATOM_INTEGER, 32, 0, nullptr);
  xcb_flush(connection);
  while (Event event{xcb_wait_for_event(connection)}) {
    if ((event->response_type & kEventType) == XCB_PROPERTY_NOTIFY) {
      const auto& notify = reinterpret_cast<const xcb_property_notify_event_t&>(*event);
      if (notify.window == owner.clock_window) return notify.time;
    }
    owner.pending.push_back(std::move(event));
  }
  return XCB_CURRENT_TIME;
}

// A time of the server later than `earlier`: the server's clock counts milliseconds.
xcb_timestamp_t server_time_after(Owner& owner, xcb_timestamp_t earlier) {
  xcb_timestamp_t now = server_time(owner);
  while (now != XCB_CURRENT_TIME && now <= earlier) {
    std::this_thread::sleep_for(std::chrono::microseconds{200});
    now = server_time(owner);
  }
  return now;
}

Event next_event(Owner& owner) {
  if (owner.pending.empty()) return Event{xcb_wait_for_event(owner.connection())};
  Event event = std::move(owner.pending.front());
  owner.pending.pop_front();
  return event;
}

void report_request(const Owner& owner, const xcb_selection_request_event_t& request) {
  xcb_connection_t* connection = owner.connection();
  const Reply<xcb_get_atom_name_reply_t> name{
      xcb_get_atom_name_reply(connection, xcb_get_atom_name(connection, request.target), nullptr)};
  const Reply<xcb_query_tree_reply_t> tree{
      xcb_query_tree_reply(connection, xcb_query_tree(connection, request.requestor), nullptr)};
  const std::string target =
      name ? std::string(xcb_get_atom_name_name(name.get()),
                         static_cast<std::size_t>(xcb_get_atom_name_name_length(name.get())))
           : "?";
  const bool top_level = tree && tree->parent == tree->root;
  std::printf("request %s %s\n", target.c_str(), top_level ? "top-level" : "nested");
  std::fflush(stdout);
}

void offer_targets(const Owner& owner, const Endpoint& endpoint,
                   const xcb_selection_request_event_t& request) {
  const std::array<xcb_atom_t, 4> offered{endpoint.atoms.targets, endpoint.atoms.timestamp,
                                          endpoint.atoms.utf8_string, owner.mark};
  xcb_change_property(endpoint.connection.get(), XCB_PROP_MODE_REPLACE, request.requestor,
                      request.property, XCB_ATOM_ATOM, 32, offered.size(), offered.data());
}

void put(const Endpoint& endpoint, const xcb_selection_request_event_t& request, xcb_atom_t type,
         std::string_view bytes) {
  xcb_change_property(endpoint.connection.get(), XCB_PROP_MODE_REPLACE, request.requestor,
                      request.property, type, 8, static_cast<std::uint32_t>(bytes.size()),
                      bytes.data());
}

void notify(const Endpoint& endpoint, const xcb_selection_request_event_t& request,
            xcb_atom_t property) {
  qm::platform::x11::notify_requestor(endpoint.connection.get(), request, property);
  xcb_flush(endpoint.connection.get());
}

void start_incr(Owner& owner, const xcb_selection_request_event_t& request) {
  xcb_connection_t* connection = owner.connection();
  const std::array<std::uint32_t, 1> mask{XCB_EVENT_MASK_PROPERTY_CHANGE};
  xcb_change_window_attributes(connection, request.requestor, XCB_CW_EVENT_MASK, mask.data());
  const std::array<std::uint32_t, 1> claimed_size{std::uint32_t{1} << 30};
  xcb_change_property(connection, XCB_PROP_MODE_REPLACE, request.requestor, request.property,
                      owner.atoms().incr, 32, 1, claimed_size.data());
  owner.chunks_sent = 0;
}

bool is_incr_end_typed(std::string_view mode) {
  return mode == "incr-end-typed-incr" || mode == "incr-end-typed-atom";
}

bool is_copy_again(std::string_view mode) {
  return mode == "copy-again" || mode == "copy-again-stamped-early";
}

bool is_wrong_claim(std::string_view mode) { return mode.starts_with("claims-"); }

bool is_vanishing_chunk(std::string_view mode) {
  return mode == "incr-first-chunk-vanishes" || mode == "incr-second-chunk-vanishes";
}

// Modes whose owner outlives its ownership: Xvfb without XFixes aborts when a client leaves
// while another is connected.
bool stays_connected(std::string_view mode) { return is_copy_again(mode) || is_wrong_claim(mode); }

// What it answers TIMESTAMP with.
xcb_timestamp_t claimed_time(Owner& owner, std::string_view mode) {
  const std::size_t answer = owner.time_answers++;
  if (mode == "claims-future") return owner.owned_since + 3'600'000;
  if (mode == "claims-too-early") return owner.before_owning;
  if (mode == "claims-drifting") {
    return owner.before_owning + static_cast<xcb_timestamp_t>(answer);
  }
  return owner.owned_since;
}

// Answers the requests that every owner answers at once (TARGETS, TIMESTAMP); false for
// any other.
bool answer_protocol_request(Owner& owner, std::string_view mode, const Endpoint& endpoint,
                             const xcb_selection_request_event_t& request) {
  if (request.target == endpoint.atoms.targets) {
    offer_targets(owner, endpoint, request);
  } else if (request.target == endpoint.atoms.timestamp) {
    const std::array<std::uint32_t, 1> time{claimed_time(owner, mode)};
    xcb_change_property(endpoint.connection.get(), XCB_PROP_MODE_REPLACE, request.requestor,
                        request.property, XCB_ATOM_INTEGER, 32, 1, time.data());
  } else {
    return false;
  }
  notify(endpoint, request, request.property);
  return true;
}

// The property (XCB_NONE: refused) with which `mode` answers a text request.
xcb_atom_t answer_text_request(Owner& owner, std::string_view mode,
                               const xcb_selection_request_event_t& request) {
  const auto& atoms = owner.atoms();
  const Endpoint& endpoint = owner.endpoint;
  if (mode == "image-only") {
    put(endpoint, request, owner.image_png, kPngBytes);
    return request.property;
  }
  if ((mode == "string-only" && request.target == atoms.string) ||
      (mode == "text-only" && request.target == atoms.text) ||
      (mode == "image-then-string" && request.target == atoms.string)) {
    put(endpoint, request, request.target, owner.text);
    return request.property;
  }
  if (request.target != atoms.utf8_string) return XCB_NONE;
  if (is_copy_again(mode) || is_wrong_claim(mode)) {
    put(endpoint, request, atoms.utf8_string, owner.text);
    return request.property;
  }
  if (mode == "oversized") {
    put(endpoint, request, atoms.utf8_string, std::string(std::size_t{2} << 20, 'y'));
    return request.property;
  }
  if (mode == "incr-forever" || mode == "trickle" || mode == "die-mid-transfer" ||
      mode == "image-then-string" || is_incr_end_typed(mode) || is_vanishing_chunk(mode)) {
    start_incr(owner, request);
    return request.property;
  }
  return XCB_NONE;
}

// FILE's bytes in two chunks, then the empty chunk that ends the transfer, typed INCR or
// ATOM.
void send_chunk_ending_typed(Owner& owner, std::string_view mode,
                             const xcb_property_notify_event_t& deleted) {
  xcb_connection_t* connection = owner.connection();
  const std::string_view text = owner.text;
  const std::size_t half = text.size() / 2;
  if (owner.chunks_sent < 2) {
    const std::string_view chunk =
        owner.chunks_sent == 0 ? text.substr(0, half) : text.substr(half);
    xcb_change_property(connection, XCB_PROP_MODE_REPLACE, deleted.window, deleted.atom,
                        owner.atoms().utf8_string, 8, static_cast<std::uint32_t>(chunk.size()),
                        chunk.data());
  } else if (owner.chunks_sent == 2) {
    const xcb_atom_t type =
        mode == "incr-end-typed-incr" ? owner.atoms().incr : xcb_atom_t{XCB_ATOM_ATOM};
    xcb_change_property(connection, XCB_PROP_MODE_REPLACE, deleted.window, deleted.atom, type, 32,
                        0, nullptr);
  }
  ++owner.chunks_sent;
  xcb_flush(connection);
}

// FILE's bytes in two chunks, one of which is deleted as soon as it is written; on SIGUSR1,
// one more chunk to the same window, and whether the X server took it.
void send_chunk_vanishing(Owner& owner, std::string_view mode,
                          const xcb_property_notify_event_t& deleted) {
  xcb_connection_t* connection = owner.connection();
  const std::string_view text = owner.text;
  const std::size_t half = text.size() / 2;
  const std::size_t vanishing = mode == "incr-first-chunk-vanishes" ? 0 : 1;
  const std::size_t index = owner.chunks_sent++;
  if (index > vanishing) return;
  const std::string_view chunk = index == 0 ? text.substr(0, half) : text.substr(half);
  xcb_change_property(connection, XCB_PROP_MODE_REPLACE, deleted.window, deleted.atom,
                      owner.atoms().utf8_string, 8, static_cast<std::uint32_t>(chunk.size()),
                      chunk.data());
  if (index < vanishing) {
    xcb_flush(connection);
    return;
  }
  xcb_delete_property(connection, deleted.window, deleted.atom);
  xcb_flush(connection);
  signalfd_siginfo received{};
  if (::read(owner.usr1, &received, sizeof received) != sizeof received) return;
  const Reply<xcb_generic_error_t> error{xcb_request_check(
      connection,
      xcb_change_property_checked(connection, XCB_PROP_MODE_REPLACE, deleted.window, deleted.atom,
                                  owner.atoms().utf8_string, 8,
                                  static_cast<std::uint32_t>(chunk.size()), chunk.data()))};
  if (error) {
    std::fprintf(stderr, "late chunk failed with X error %d\n", error->error_code);
    std::fflush(stderr);
  } else {
    progress("late chunk delivered");
  }
}

// Sends the next INCR chunk after the requestor deleted the last one; false to end.
bool send_chunk(Owner& owner, std::string_view mode, const xcb_property_notify_event_t& deleted) {
  if (is_incr_end_typed(mode)) {
    send_chunk_ending_typed(owner, mode, deleted);
    return true;
  }
  if (is_vanishing_chunk(mode)) {
    send_chunk_vanishing(owner, mode, deleted);
    return true;
  }
  xcb_connection_t* connection = owner.connection();
  const std::string chunk(std::size_t{64} << 10, 'x');
  std::string_view bytes = chunk;
  xcb_atom_t type = owner.atoms().utf8_string;
  if (mode == "trickle") {
    ::usleep(500'000);
    bytes = bytes.substr(0, 1);
  } else if (mode == "image-then-string") {
    bytes = kPngBytes;
    type = owner.image_png;
  }
  xcb_change_property(connection, XCB_PROP_MODE_REPLACE, deleted.window, deleted.atom, type, 8,
                      static_cast<std::uint32_t>(bytes.size()), bytes.data());
  xcb_flush(connection);
  return mode != "die-mid-transfer";
}

// Serves "text of the new owner" from a second connection that has taken CLIPBOARD.
int serve_handed_over(const Owner& owner, const Endpoint& second) {
  while (const Event event{xcb_wait_for_event(second.connection.get())}) {
    const int type = event->response_type & kEventType;
    if (type == XCB_SELECTION_CLEAR) return 0;
    if (type != XCB_SELECTION_REQUEST) continue;
    const auto& request = reinterpret_cast<const xcb_selection_request_event_t&>(*event);
    xcb_atom_t property = request.property;
    if (request.target == second.atoms.targets) {
      offer_targets(owner, second, request);
    } else if (request.target == second.atoms.utf8_string) {
      put(second, request, second.atoms.utf8_string, "text of the new owner");
    } else {
      property = XCB_NONE;
    }
    notify(second, request, property);
  }
  return 1;
}

// Takes CLIPBOARD again from the same window, a server millisecond after the request it
// has just answered arrived (or stamped with the earlier key press), and serves a new text.
bool copy_again(Owner& owner, std::string_view mode) {
  const xcb_timestamp_t answered = server_time(owner);
  const xcb_timestamp_t later = server_time_after(owner, answered);
  if (later == XCB_CURRENT_TIME) return false;
  owner.text = kCopiedAgain;
  owner.copied_again = true;
  const xcb_timestamp_t stamp =
      mode == "copy-again-stamped-early" ? owner.key_press_time : XCB_CURRENT_TIME;
  if (!take_clipboard(owner.endpoint, stamp)) return false;
  // Taken at CurrentTime: the server's time right after is the nearest it can tell.
  owner.owned_since = stamp != XCB_CURRENT_TIME ? stamp : server_time(owner);
  progress("taken again");
  return true;
}

int answer_badly(Owner& owner, std::string_view mode) {
  const auto& atoms = owner.atoms();
  while (const Event event = next_event(owner)) {
    const int type = event->response_type & kEventType;
    if (type == XCB_SELECTION_CLEAR) {
      // A clear older than our taking it again is no loss.
      if (owns_clipboard(owner.endpoint) || stays_connected(mode)) continue;
      return 0;
    }
    if (type == XCB_PROPERTY_NOTIFY) {
      const auto& notify = reinterpret_cast<const xcb_property_notify_event_t&>(*event);
      if (notify.state == XCB_PROPERTY_DELETE && !send_chunk(owner, mode, notify)) return 0;
      continue;
    }
    if (type != XCB_SELECTION_REQUEST) continue;
    const auto& request = reinterpret_cast<const xcb_selection_request_event_t&>(*event);
    if (answer_protocol_request(owner, mode, owner.endpoint, request)) continue;
    report_request(owner, request);
    if (mode == "silent") continue;
    if (mode == "hand-over") {
      auto second = qm::platform::x11::open_endpoint(nullptr, XCB_EVENT_MASK_NO_EVENT);
      // The new owner holds it before the old one answers.
      if (!second || !take_clipboard(*second)) return 1;
      put(owner.endpoint, request, atoms.utf8_string, "text of the old owner");
      notify(owner.endpoint, request, request.property);
      return serve_handed_over(owner, *second);
    }
    const xcb_atom_t property = answer_text_request(owner, mode, request);
    notify(owner.endpoint, request, property);
    if (is_copy_again(mode) && property != XCB_NONE && !owner.copied_again &&
        !copy_again(owner, mode)) {
      return 1;
    }
  }
  return 1;
}

// The descriptor that becomes readable when the process receives SIGUSR1 (blocked, so that
// it is not delivered otherwise).
int usr1_descriptor() {
  sigset_t usr1;
  sigemptyset(&usr1);
  sigaddset(&usr1, SIGUSR1);
  if (sigprocmask(SIG_BLOCK, &usr1, nullptr) != 0) return -1;
  return signalfd(-1, &usr1, SFD_CLOEXEC);
}

int answer_late(Owner& first, int hand_over_signal) {
  std::vector<xcb_selection_request_event_t> held;
  std::optional<Endpoint> second;
  const auto& atoms = first.atoms();
  for (;;) {
    std::array<pollfd, 3> waits{pollfd{xcb_get_file_descriptor(first.connection()), POLLIN, 0},
                                pollfd{hand_over_signal, POLLIN, 0}, pollfd{-1, POLLIN, 0}};
    if (second) waits[2].fd = xcb_get_file_descriptor(second->connection.get());
    ::poll(waits.data(), waits.size(), -1);
    if ((waits[1].revents & POLLIN) != 0) {
      signalfd_siginfo received{};
      if (::read(hand_over_signal, &received, sizeof received) != sizeof received) return 1;
      if (!second) {
        auto opened = qm::platform::x11::open_endpoint(nullptr, XCB_EVENT_MASK_NO_EVENT);
        if (!opened || !take_clipboard(*opened)) return 1;
        second = std::move(*opened);
      }
    }
    while (const Event event{xcb_poll_for_event(first.connection())}) {
      if ((event->response_type & kEventType) != XCB_SELECTION_REQUEST) continue;
      const auto& request = reinterpret_cast<const xcb_selection_request_event_t&>(*event);
      if (answer_protocol_request(first, "late-answer", first.endpoint, request)) continue;
      report_request(first, request);
      held.push_back(request);
    }
    if (!second) continue;
    while (const Event event{xcb_poll_for_event(second->connection.get())}) {
      const int type = event->response_type & kEventType;
      if (type == XCB_SELECTION_CLEAR) return 0;
      if (type != XCB_SELECTION_REQUEST) continue;
      const auto& request = reinterpret_cast<const xcb_selection_request_event_t&>(*event);
      if (request.target == second->atoms.targets) {
        offer_targets(first, *second, request);
        notify(*second, request, request.property);
        continue;
      }
      for (const auto& late : held) {
        constexpr std::string_view stale = "stale text from the previous owner";
        const Reply<xcb_generic_error_t> error{xcb_request_check(
            first.connection(),
            xcb_change_property_checked(first.connection(), XCB_PROP_MODE_REPLACE, late.requestor,
                                        late.property, atoms.utf8_string, 8,
                                        static_cast<std::uint32_t>(stale.size()), stale.data()))};
        if (error) {
          std::printf("late answer failed with X error %d\n", error->error_code);
          std::fflush(stdout);
          return 3;
        }
        notify(first.endpoint, late, late.property);
      }
      if (!held.empty()) std::this_thread::sleep_for(std::chrono::milliseconds{200});
      held.clear();
      put(*second, request, second->atoms.utf8_string, "fresh text from the new owner");
      notify(*second, request, request.property);
    }
    if (xcb_connection_has_error(first.connection()) != 0) return 1;
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2 && argc != 3) {
    std::fprintf(stderr, "usage: hostile_clipboard_owner MODE [FILE]\n");
    return 64;
  }
  const std::string_view mode = argv[1];
  // Before any thread or connection, so that every thread keeps the signal blocked.
  const int usr1 = mode == "late-answer" || is_vanishing_chunk(mode) ? usr1_descriptor() : -1;
  auto endpoint = qm::platform::x11::open_endpoint(nullptr, XCB_EVENT_MASK_NO_EVENT);
  if (!endpoint) return 1;
  Owner owner;
  owner.endpoint = std::move(*endpoint);
  const auto mark = intern(owner.connection(), kMarkName);
  const auto image_png = intern(owner.connection(), "image/png");
  if (!mark || !image_png) return 1;
  owner.mark = *mark;
  owner.image_png = *image_png;
  owner.clock_window =
      qm::platform::x11::create_hidden_window(owner.endpoint, XCB_EVENT_MASK_PROPERTY_CHANGE);
  if (argc == 3 && !read_file(argv[2], owner.text)) return 1;
  owner.usr1 = usr1;
  // Stamped with a server time of its own, so that it can say when it took CLIPBOARD;
  // the wrong claims are some time before that.
  owner.before_owning = server_time(owner);
  owner.owned_since = server_time_after(
      owner, owner.before_owning + (is_wrong_claim(mode) ? xcb_timestamp_t{100} : 0));
  if (owner.owned_since == XCB_CURRENT_TIME) return 1;
  if (mode == "copy-again-stamped-early") {
    // The first copy is stamped a server millisecond before the key press of the next
    // one, and both come before anybody can ask for the first.
    owner.key_press_time = server_time_after(owner, owner.owned_since);
    if (owner.key_press_time == XCB_CURRENT_TIME) return 1;
  }
  if (!take_clipboard(owner.endpoint, owner.owned_since)) return 1;
  if ((mode == "late-answer" || is_vanishing_chunk(mode)) && usr1 < 0) return 1;
  if (mode == "late-answer") return answer_late(owner, usr1);
  return answer_badly(owner, mode);
}
