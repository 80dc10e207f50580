#include "platform/linux/x11_selection_reader.h"

#include <poll.h>

#include <algorithm>
#include <array>
#include <vector>

namespace qm::platform::x11 {
namespace {

constexpr std::uint8_t kEventType = 0x7f;  // the top bit marks events sent by clients

std::uint32_t units_for(std::size_t bytes) {
  // get_property counts in 32-bit units; one more than the limit tells "too large".
  return static_cast<std::uint32_t>(bytes / 4 + 1);
}

}  // namespace

Result<xcb_window_t> SelectionReader::owner() {
  xcb_connection_t* connection = endpoint_.connection.get();
  const Reply<xcb_get_selection_owner_reply_t> reply{xcb_get_selection_owner_reply(
      connection, xcb_get_selection_owner(connection, endpoint_.atoms.clipboard), nullptr)};
  if (!reply) return fail("The connection to the X display is lost.");
  return reply->owner;
}

Result<std::string> SelectionReader::read_bytes() {
  const Clock::time_point give_up = Clock::now() + limits_.read_time_limit;
  const std::array<xcb_atom_t, 2> targets{endpoint_.atoms.utf8_string,
                                          endpoint_.atoms.text_plain_utf8};
  for (const xcb_atom_t target : targets) {
    std::string bytes;
    auto answer = convert(target, give_up, bytes);
    if (!answer) return fail(std::move(answer).error().message);
    if (*answer == Answer::Delivered) return bytes;
  }
  return fail("The clipboard holds no text.");
}

Result<SelectionReader::Answer> SelectionReader::convert(xcb_atom_t target,
                                                         Clock::time_point give_up,
                                                         std::string& bytes) {
  xcb_connection_t* connection = endpoint_.connection.get();
  const Atoms& atoms = endpoint_.atoms;
  const xcb_window_t window = endpoint_.window;

  // Leftovers of an earlier read that gave up must not be taken for this answer.
  xcb_delete_property(connection, window, atoms.transfer_property);
  while (Event stale{xcb_poll_for_event(connection)}) {
  }
  xcb_convert_selection(connection, window, atoms.clipboard, target, atoms.transfer_property,
                        XCB_CURRENT_TIME);
  xcb_flush(connection);

  const Event answer =
      wait_for(std::min(give_up, Clock::now() + limits_.owner_answer_timeout),
               [&](const xcb_generic_event_t& event) {
                 if ((event.response_type & kEventType) != XCB_SELECTION_NOTIFY) return false;
                 const auto& notify = reinterpret_cast<const xcb_selection_notify_event_t&>(event);
                 return notify.requestor == window && notify.selection == atoms.clipboard &&
                        notify.target == target;
               });
  if (!answer) return fail("The clipboard owner did not answer in time.");
  if (reinterpret_cast<const xcb_selection_notify_event_t*>(answer.get())->property == XCB_NONE) {
    return Answer::Refused;
  }

  const Reply<xcb_get_property_reply_t> reply{xcb_get_property_reply(
      connection,
      xcb_get_property(connection, 1, window, atoms.transfer_property, XCB_GET_PROPERTY_TYPE_ANY, 0,
                       units_for(limits_.max_text_bytes)),
      nullptr)};
  if (!reply) return fail("The clipboard owner's answer could not be fetched.");
  if (reply->bytes_after > 0) {
    xcb_delete_property(connection, window, atoms.transfer_property);
    xcb_flush(connection);
    return fail("The clipboard text is too large.");
  }
  // Reading the INCR property deleted it, which tells the owner to send the first chunk.
  if (reply->type == atoms.incr) {
    auto done = read_incremental(give_up, bytes);
    if (!done) return fail(std::move(done).error().message);
    return Answer::Delivered;
  }
  // Some owners answer a text request with other data (an image): that is no text.
  if (!is_text_type(reply->type) || reply->format != 8) return Answer::Refused;
  const auto length = static_cast<std::size_t>(xcb_get_property_value_length(reply.get()));
  bytes.assign(static_cast<const char*>(xcb_get_property_value(reply.get())), length);
  return Answer::Delivered;
}

Result<Ok> SelectionReader::read_incremental(Clock::time_point give_up, std::string& bytes) {
  xcb_connection_t* connection = endpoint_.connection.get();
  const Atoms& atoms = endpoint_.atoms;
  const xcb_window_t window = endpoint_.window;
  // The chunks are kept as received and joined once at the end: a string grown chunk by
  // chunk would copy a large text several times over.
  std::vector<Reply<xcb_get_property_reply_t>> chunks;
  std::size_t total = 0;
  for (;;) {
    const Event chunk_ready =
        wait_for(std::min(give_up, Clock::now() + limits_.owner_answer_timeout),
                 [&](const xcb_generic_event_t& event) {
                   if ((event.response_type & kEventType) != XCB_PROPERTY_NOTIFY) return false;
                   const auto& notify = reinterpret_cast<const xcb_property_notify_event_t&>(event);
                   return notify.window == window && notify.atom == atoms.transfer_property &&
                          notify.state == XCB_PROPERTY_NEW_VALUE;
                 });
    if (!chunk_ready) {
      if (Clock::now() >= give_up)
        return fail("The clipboard owner took too long to send its text.");
      return fail("The clipboard owner stopped sending its text.");
    }

    Reply<xcb_get_property_reply_t> reply{xcb_get_property_reply(
        connection,
        xcb_get_property(connection, 1, window, atoms.transfer_property, XCB_GET_PROPERTY_TYPE_ANY,
                         0, units_for(limits_.max_text_bytes - total)),
        nullptr)};
    if (!reply) return fail("The clipboard owner's chunk could not be fetched.");
    const auto length = static_cast<std::size_t>(xcb_get_property_value_length(reply.get()));
    if (reply->bytes_after > 0 || total + length > limits_.max_text_bytes) {
      xcb_delete_property(connection, window, atoms.transfer_property);
      xcb_flush(connection);
      return fail("The clipboard text is too large.");
    }
    if (length == 0) break;  // the empty chunk ends the transfer
    if (!is_text_type(reply->type) || reply->format != 8) {
      return fail("The clipboard owner sent a chunk that is no text.");
    }
    total += length;
    chunks.push_back(std::move(reply));
  }
  bytes.reserve(total);
  for (const auto& chunk : chunks) {
    bytes.append(static_cast<const char*>(xcb_get_property_value(chunk.get())),
                 static_cast<std::size_t>(xcb_get_property_value_length(chunk.get())));
  }
  return Ok{};
}

Event SelectionReader::wait_for(Clock::time_point deadline,
                                const std::function<bool(const xcb_generic_event_t&)>& wanted) {
  xcb_connection_t* connection = endpoint_.connection.get();
  for (;;) {
    // Only this thread uses the connection, so nothing can queue events between this
    // drain and the poll below.
    while (Event event{xcb_poll_for_event(connection)}) {
      if (wanted(*event)) return event;
    }
    if (xcb_connection_has_error(connection) != 0) return nullptr;
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
    if (left.count() <= 0) return nullptr;
    pollfd readable{xcb_get_file_descriptor(connection), POLLIN, 0};
    ::poll(&readable, 1, static_cast<int>(left.count()));
  }
}

bool SelectionReader::is_text_type(xcb_atom_t type) const {
  return type == endpoint_.atoms.utf8_string || type == endpoint_.atoms.text_plain_utf8;
}

}  // namespace qm::platform::x11
