#include "platform/linux/x11_selection_reader.h"

#include <poll.h>
#include <xcb/xfixes.h>

#include <algorithm>
#include <array>
#include <new>
#include <vector>

#include "platform/latin1.h"

namespace qm::platform::x11 {
namespace {

constexpr std::uint8_t kEventType = 0x7f;  // the top bit marks events sent by clients
constexpr auto kRetiredWindowLifetime = std::chrono::seconds{60};
// Only owners that never answer leave windows here, and an owner that did not answer is
// asked again only after a back-off, so ordinary failing reads stay far below this bound.
constexpr std::size_t kMaxRetiredWindows = 1024;
// More targets than any owner offers; a longer list is read only this far.
constexpr std::uint32_t kMaxTargets = 1024;

std::uint32_t units_for(std::size_t bytes) {
  // get_property counts in 32-bit units; one more than the limit tells "too large".
  return static_cast<std::uint32_t>(bytes / 4 + 1);
}

Unexpected<ReadError> read_error(ReadFailure failure, std::string message) {
  return {ReadError{failure, std::move(message)}};
}

Unexpected<ReadError> connection_lost_error() {
  return read_error(ReadFailure::Lost, "The connection to the X display is lost.");
}

Unexpected<ReadError> owner_changed_error() {
  return read_error(ReadFailure::OwnerChanged,
                    "The clipboard was taken by another program meanwhile.");
}

// Asks the X server to report every change of CLIPBOARD's owner to `endpoint`; gives the
// type of those events, or nothing when the server lacks XFixes.
std::optional<std::uint8_t> watch_owner_changes(const Endpoint& endpoint) {
  xcb_connection_t* connection = endpoint.connection.get();
  const xcb_query_extension_reply_t* xfixes = xcb_get_extension_data(connection, &xcb_xfixes_id);
  if (xfixes == nullptr || xfixes->present == 0) return std::nullopt;
  // The version must be agreed on before any other XFixes request.
  const Reply<xcb_xfixes_query_version_reply_t> version{xcb_xfixes_query_version_reply(
      connection,
      xcb_xfixes_query_version(connection, XCB_XFIXES_MAJOR_VERSION, XCB_XFIXES_MINOR_VERSION),
      nullptr)};
  if (!version) return std::nullopt;
  const Reply<xcb_generic_error_t> error{xcb_request_check(
      connection, xcb_xfixes_select_selection_input_checked(
                      connection, endpoint.window, endpoint.atoms.clipboard,
                      XCB_XFIXES_SELECTION_EVENT_MASK_SET_SELECTION_OWNER |
                          XCB_XFIXES_SELECTION_EVENT_MASK_SELECTION_WINDOW_DESTROY |
                          XCB_XFIXES_SELECTION_EVENT_MASK_SELECTION_CLIENT_CLOSE))};
  if (error) return std::nullopt;
  return static_cast<std::uint8_t>(xfixes->first_event + XCB_XFIXES_SELECTION_NOTIFY);
}

}  // namespace

SelectionReader::SelectionReader(Endpoint endpoint, const ReadLimits& limits)
    : endpoint_(std::move(endpoint)),
      limits_(limits),
      owner_change_event_(watch_owner_changes(endpoint_)) {}

ReadResult<ReadStart> SelectionReader::begin_read(Clock::time_point give_up) {
  destroy_expired_windows();
  xcb_connection_t* connection = endpoint_.connection.get();
  const Atoms& atoms = endpoint_.atoms;
  for (;;) {
    // The owner is asked first and the server's time second, in one round trip: the time
    // is then no earlier than that owner's taking of the clipboard, so a write stamped with
    // it is refused only when the clipboard was set after the read began.
    const xcb_get_selection_owner_cookie_t cookie =
        xcb_get_selection_owner(connection, atoms.clipboard);
    // The server numbers every event with the last request of ours it had handled: changes
    // numbered before this query are already in its answer, later ones count.
    changes_from_request_ = cookie.sequence;
    owner_changed_ = false;
    // Appending nothing to a property of our own changes nothing, but its notification
    // carries the server's time.
    xcb_change_property(connection, XCB_PROP_MODE_APPEND, endpoint_.window, atoms.transfer_property,
                        XCB_ATOM_INTEGER, 32, 0, nullptr);
    xcb_flush(connection);
    const Reply<xcb_get_selection_owner_reply_t> owner{
        xcb_get_selection_owner_reply(connection, cookie, nullptr)};
    if (!owner) return connection_lost_error();
    const Event stamp = wait_for(
        std::min(give_up, Clock::now() + limits_.owner_answer_timeout), false,
        [&](const xcb_generic_event_t& event) {
          if ((event.response_type & kEventType) != XCB_PROPERTY_NOTIFY) return false;
          const auto& notify = reinterpret_cast<const xcb_property_notify_event_t&>(event);
          return notify.window == endpoint_.window && notify.atom == atoms.transfer_property;
        });
    if (!stamp && connection_lost()) return connection_lost_error();
    if (!stamp) {
      return read_error(ReadFailure::Unresponsive, "The X server did not answer in time.");
    }
    if (!owner_changed_) {
      // Every change before the query has been noted by now, the one that made this owner
      // last, where the server reports changes.
      const bool reported = last_reported_ && last_reported_->owner == owner->owner;
      return ReadStart{owner->owner,
                       reinterpret_cast<const xcb_property_notify_event_t*>(stamp.get())->time,
                       reported ? last_reported_->since : xcb_timestamp_t{XCB_CURRENT_TIME}};
    }
    // Taken between the query and the time: that owner is gone already.
    if (Clock::now() >= give_up) return owner_changed_error();
  }
}

ReadResult<bool> SelectionReader::offers(xcb_atom_t target, Clock::time_point give_up) {
  auto answer = short_answer(endpoint_.atoms.targets, kMaxTargets, give_up);
  if (!answer) return Unexpected{std::move(answer).error()};
  const Property& list = *answer;
  if (!list || list->format != 32) return false;
  const auto* first = static_cast<const xcb_atom_t*>(xcb_get_property_value(list.get()));
  const auto* last = first + list->value_len;
  return std::find(first, last, target) != last;
}

ReadResult<std::optional<xcb_timestamp_t>> SelectionReader::claimed_owned_since(
    Clock::time_point give_up) {
  using Claim = std::optional<xcb_timestamp_t>;
  auto answer = short_answer(endpoint_.atoms.timestamp, 1, give_up);
  if (!answer) return Unexpected{std::move(answer).error()};
  const Property& property = *answer;
  const bool is_time =
      property && (property->type == XCB_ATOM_INTEGER || property->type == XCB_ATOM_CARDINAL) &&
      property->format == 32 && property->value_len >= 1;
  if (!is_time) return Claim{};
  const auto time = *static_cast<const std::uint32_t*>(xcb_get_property_value(property.get()));
  if (time == XCB_CURRENT_TIME) return Claim{};  // no time at all
  return Claim{time};
}

ReadResult<std::string> SelectionReader::read_text(Clock::time_point give_up) {
  const Atoms& atoms = endpoint_.atoms;
  const std::array<xcb_atom_t, 4> targets{atoms.utf8_string, atoms.text_plain_utf8, atoms.string,
                                          atoms.text};
  for (const xcb_atom_t target : targets) {
    // Each request has a window of its own: answers to earlier requests, however late, go
    // to theirs and can never be taken for this one's.
    RequestWindow window(*this);
    auto answer = convert(target, window, give_up);
    if (!answer) return Unexpected{std::move(answer).error()};
    if (*answer) return std::move(**answer);
  }
  return read_error(ReadFailure::NoText, "The clipboard holds no text.");
}

SelectionReader::RequestWindow::RequestWindow(SelectionReader& reader)
    : reader_(reader),
      id_(create_hidden_window(reader.endpoint_, XCB_EVENT_MASK_PROPERTY_CHANGE,
                               reader.endpoint_.window)) {}

SelectionReader::RequestWindow::~RequestWindow() {
  if (!owner_done_) {
    reader_.retire(id_);
    return;
  }
  xcb_connection_t* connection = reader_.endpoint_.connection.get();
  xcb_destroy_window(connection, id_);
  xcb_flush(connection);  // freed now, not at our next request
}

ReadResult<xcb_window_t> SelectionReader::owner() {
  xcb_connection_t* connection = endpoint_.connection.get();
  const Reply<xcb_get_selection_owner_reply_t> reply{xcb_get_selection_owner_reply(
      connection, xcb_get_selection_owner(connection, endpoint_.atoms.clipboard), nullptr)};
  if (!reply) return connection_lost_error();
  drain_events();
  return reply->owner;
}

ReadResult<SelectionReader::Property> SelectionReader::request(xcb_atom_t target,
                                                               RequestWindow& window,
                                                               std::uint32_t max_units,
                                                               Clock::time_point give_up) {
  xcb_connection_t* connection = endpoint_.connection.get();
  const Atoms& atoms = endpoint_.atoms;
  xcb_convert_selection(connection, window.id(), atoms.clipboard, target, atoms.transfer_property,
                        XCB_CURRENT_TIME);
  xcb_flush(connection);

  const Event answer =
      wait_for(std::min(give_up, Clock::now() + limits_.owner_answer_timeout), true,
               [&](const xcb_generic_event_t& event) {
                 if ((event.response_type & kEventType) != XCB_SELECTION_NOTIFY) return false;
                 const auto& notify = reinterpret_cast<const xcb_selection_notify_event_t&>(event);
                 return notify.requestor == window.id() && notify.selection == atoms.clipboard &&
                        notify.target == target;
               });
  if (!answer) return Unexpected{interrupted("The clipboard owner did not answer in time.")};
  if (reinterpret_cast<const xcb_selection_notify_event_t*>(answer.get())->property == XCB_NONE) {
    window.owner_done();
    return Property{};
  }

  Property property{
      xcb_get_property_reply(connection,
                             xcb_get_property(connection, 1, window.id(), atoms.transfer_property,
                                              XCB_GET_PROPERTY_TYPE_ANY, 0, max_units),
                             nullptr)};
  if (!property && connection_lost()) return connection_lost_error();
  if (!property) {
    return read_error(ReadFailure::Unresponsive,
                      "The clipboard owner's answer could not be fetched.");
  }
  return property;
}

ReadResult<SelectionReader::Property> SelectionReader::short_answer(xcb_atom_t target,
                                                                    std::uint32_t max_units,
                                                                    Clock::time_point give_up) {
  RequestWindow window(*this);
  auto answer = request(target, window, max_units, give_up);
  // An owner that does not answer this may still answer for its text.
  if (!answer && answer.error().failure == ReadFailure::Unresponsive) return Property{};
  if (!answer || !*answer) return answer;
  // A transfer in chunks is not read; the owner goes on waiting to send them, so its window
  // is kept.
  if ((*answer)->type == endpoint_.atoms.incr) return Property{};
  window.owner_done();
  return answer;
}

ReadResult<SelectionReader::Answer> SelectionReader::convert(xcb_atom_t target,
                                                             RequestWindow& window,
                                                             Clock::time_point give_up) {
  xcb_connection_t* connection = endpoint_.connection.get();
  const Atoms& atoms = endpoint_.atoms;
  auto answer = request(target, window, units_for(limits_.max_text_bytes), give_up);
  if (!answer) return Unexpected{std::move(answer).error()};
  if (!*answer) return Answer{};  // refused
  const Property& reply = *answer;
  if (reply->bytes_after > 0) {
    xcb_delete_property(connection, window.id(), atoms.transfer_property);
    xcb_flush(connection);
    return read_error(ReadFailure::TooLarge, "The clipboard text is too large.");
  }
  // Reading the INCR property deleted it, which tells the owner to send the first chunk.
  if (reply->type == atoms.incr) return read_incremental(window, give_up);
  window.owner_done();
  // Some owners answer a text request with other data (an image): that is no text.
  if (reply->format != 8) return Answer{};
  const auto length = static_cast<std::size_t>(xcb_get_property_value_length(reply.get()));
  return decode(reply->type,
                std::string(static_cast<const char*>(xcb_get_property_value(reply.get())), length));
}

ReadResult<SelectionReader::Answer> SelectionReader::read_incremental(RequestWindow& window,
                                                                      Clock::time_point give_up) {
  xcb_connection_t* connection = endpoint_.connection.get();
  const Atoms& atoms = endpoint_.atoms;
  // The chunks are kept as received and joined once at the end: a string grown chunk by
  // chunk would copy a large text several times over.
  std::vector<Reply<xcb_get_property_reply_t>> chunks;
  std::size_t total = 0;
  std::optional<xcb_atom_t> type;  // the first chunk's, which every chunk must have
  for (;;) {
    const Event chunk_ready =
        wait_for(std::min(give_up, Clock::now() + limits_.owner_answer_timeout), true,
                 [&](const xcb_generic_event_t& event) {
                   if ((event.response_type & kEventType) != XCB_PROPERTY_NOTIFY) return false;
                   const auto& notify = reinterpret_cast<const xcb_property_notify_event_t&>(event);
                   return notify.window == window.id() && notify.atom == atoms.transfer_property &&
                          notify.state == XCB_PROPERTY_NEW_VALUE;
                 });
    if (!chunk_ready) {
      return Unexpected{interrupted(Clock::now() >= give_up
                                        ? "The clipboard owner took too long to send its text."
                                        : "The clipboard owner stopped sending its text.")};
    }

    Reply<xcb_get_property_reply_t> reply{xcb_get_property_reply(
        connection,
        xcb_get_property(connection, 1, window.id(), atoms.transfer_property,
                         XCB_GET_PROPERTY_TYPE_ANY, 0, units_for(limits_.max_text_bytes - total)),
        nullptr)};
    if (!reply && connection_lost()) return connection_lost_error();
    if (!reply) {
      return read_error(ReadFailure::Unresponsive,
                        "The clipboard owner's chunk could not be fetched.");
    }
    // A property that is not there (deleted before we could read it) is no chunk at all:
    // the text would be cut short.
    if (reply->type == XCB_NONE) {
      return read_error(ReadFailure::NoText, "The clipboard owner sent a chunk that is no text.");
    }
    const auto length = static_cast<std::size_t>(xcb_get_property_value_length(reply.get()));
    // The empty chunk ends the transfer, whatever type the owner gives it.
    if (length == 0) {
      if (!type && is_text_type(reply->type)) type = reply->type;  // an empty text
      break;
    }
    if (reply->bytes_after > 0 || total + length > limits_.max_text_bytes) {
      xcb_delete_property(connection, window.id(), atoms.transfer_property);
      xcb_flush(connection);
      return read_error(ReadFailure::TooLarge, "The clipboard text is too large.");
    }
    if (!type) {
      type = reply->type;
      // Other data (an image) sent for a text request is no text of this target. The
      // owner goes on waiting to send the rest, so its window is kept.
      if (!is_text_type(*type) || reply->format != 8) return Answer{};
    } else if (reply->type != *type || reply->format != 8) {
      return read_error(ReadFailure::NoText, "The clipboard owner sent a chunk that is no text.");
    }
    total += length;
    chunks.push_back(std::move(reply));
  }
  window.owner_done();
  if (!type) return Answer{};  // nothing but an end of another type
  std::string bytes;
  bytes.reserve(total);
  for (const auto& chunk : chunks) {
    bytes.append(static_cast<const char*>(xcb_get_property_value(chunk.get())),
                 static_cast<std::size_t>(xcb_get_property_value_length(chunk.get())));
  }
  return decode(*type, std::move(bytes));
}

std::optional<std::string> SelectionReader::decode(xcb_atom_t type, std::string bytes) const {
  const Atoms& atoms = endpoint_.atoms;
  if (type == atoms.utf8_string || type == atoms.text_plain_utf8) return bytes;
  // STRING is ISO 8859-1 by its definition, but many programs put UTF-8 there; TEXT names
  // no encoding at all.
  if (type == atoms.string || type == atoms.text) return unlabelled_text_to_utf8(std::move(bytes));
  return std::nullopt;
}

bool SelectionReader::is_text_type(xcb_atom_t type) const {
  const Atoms& atoms = endpoint_.atoms;
  return type == atoms.utf8_string || type == atoms.text_plain_utf8 || type == atoms.string ||
         type == atoms.text;
}

ReadError SelectionReader::interrupted(const char* owner_failure) const {
  if (connection_lost()) return connection_lost_error().error;
  if (owner_changed_) return owner_changed_error().error;
  return {ReadFailure::Unresponsive, owner_failure};
}

bool SelectionReader::owner_changed() {
  drain_events();
  return owner_changed_ || connection_lost();
}

bool SelectionReader::connection_lost() const {
  return xcb_connection_has_error(endpoint_.connection.get()) != 0;
}

Event SelectionReader::wait_for(Clock::time_point deadline, bool interruptible,
                                const std::function<bool(const xcb_generic_event_t&)>& wanted) {
  xcb_connection_t* connection = endpoint_.connection.get();
  for (;;) {
    // Only this thread uses the connection, so nothing can queue events between this
    // drain and the poll below.
    while (Event event{xcb_poll_for_event(connection)}) {
      note(*event);
      // A change queued before the answer ends the wait: the read starts over with the
      // new owner rather than take what the old one sent after it lost the clipboard.
      if (interruptible && owner_changed_) return nullptr;
      if (wanted(*event)) return event;
    }
    if (interruptible && owner_changed_) return nullptr;
    if (connection_lost()) return nullptr;
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
    if (left.count() <= 0) return nullptr;
    pollfd readable{xcb_get_file_descriptor(connection), POLLIN, 0};
    ::poll(&readable, 1, static_cast<int>(left.count()));
  }
}

void SelectionReader::drain_events() {
  // Answers and chunks for earlier requests' windows are dropped here.
  while (const Event event{xcb_poll_for_event(endpoint_.connection.get())}) note(*event);
}

void SelectionReader::note(const xcb_generic_event_t& event) {
  if (!owner_change_event_ || (event.response_type & kEventType) != *owner_change_event_) return;
  const auto& notify = reinterpret_cast<const xcb_xfixes_selection_notify_event_t&>(event);
  if (notify.selection != endpoint_.atoms.clipboard) return;
  last_reported_ = Ownership{notify.owner, notify.selection_timestamp};
  // Compared as a difference, so that the wrap of the 32-bit numbers does not matter.
  if (static_cast<std::int32_t>(event.full_sequence - changes_from_request_) >= 0) {
    owner_changed_ = true;
  }
}

void SelectionReader::retire(xcb_window_t window) noexcept {
  try {
    retired_.push_back(RetiredWindow{window, Clock::now() + kRetiredWindowLifetime});
  } catch (const std::bad_alloc&) {
    // No memory to keep it: a late answer then meets a window that is gone, which an owner
    // survives unless it ends itself on the error.
    xcb_destroy_window(endpoint_.connection.get(), window);
    return;
  }
  if (retired_.size() > kMaxRetiredWindows) {
    xcb_destroy_window(endpoint_.connection.get(), retired_.front().window);
    retired_.pop_front();
  }
}

void SelectionReader::destroy_expired_windows() {
  const Clock::time_point now = Clock::now();
  while (!retired_.empty() && retired_.front().until <= now) {
    xcb_destroy_window(endpoint_.connection.get(), retired_.front().window);
    retired_.pop_front();
  }
}

}  // namespace qm::platform::x11
