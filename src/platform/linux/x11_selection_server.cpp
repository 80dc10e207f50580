#include "platform/linux/x11_selection_server.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <new>

#include "platform/latin1.h"

namespace qm::platform::x11 {
namespace {

constexpr std::uint8_t kEventType = 0x7f;  // the top bit marks events sent by clients
constexpr std::size_t kLargestChunkBytes = std::size_t{256} << 10;
// Requestors that never read their chunks must not pile up texts without end.
constexpr std::size_t kMaxTransfers = 16;

}  // namespace

WakeEvent::WakeEvent() : fd_(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}

WakeEvent::~WakeEvent() {
  if (fd_ >= 0) ::close(fd_);
}

void WakeEvent::signal() const noexcept {
  const std::uint64_t one = 1;
  [[maybe_unused]] const ssize_t written = ::write(fd_, &one, sizeof one);
}

void WakeEvent::clear() const noexcept {
  std::uint64_t count = 0;
  [[maybe_unused]] const ssize_t got = ::read(fd_, &count, sizeof count);
}

Result<std::unique_ptr<SelectionServer>> SelectionServer::start(
    const char* display_name, std::chrono::milliseconds take_timeout) {
  auto endpoint = open_endpoint(display_name, XCB_EVENT_MASK_NO_EVENT);
  if (!endpoint) return fail(std::move(endpoint).error().message);
  std::unique_ptr<SelectionServer> server{new SelectionServer(std::move(*endpoint), take_timeout)};
  if (!server->wake_.valid()) return fail("No event descriptor for the clipboard thread.");
  server->thread_ = std::thread([raw = server.get()] { raw->serve(); });
  return server;
}

SelectionServer::SelectionServer(Endpoint endpoint, std::chrono::milliseconds take_timeout)
    : endpoint_(std::move(endpoint)), take_timeout_(take_timeout) {
  const auto max_request_bytes =
      std::size_t{xcb_get_maximum_request_length(endpoint_.connection.get())} * 4;
  // Room for the ChangeProperty request's own header.
  chunk_bytes_ = std::min(kLargestChunkBytes, max_request_bytes - 64);
}

SelectionServer::~SelectionServer() {
  {
    const std::lock_guard guard(requests_lock_);
    stopping_ = true;
  }
  wake_.signal();
  if (thread_.joinable()) thread_.join();
}

Result<bool> SelectionServer::own(std::string text, xcb_timestamp_t not_set_after) {
  auto shared_text = std::make_shared<const std::string>(std::move(text));
  std::future<Result<bool>> done;
  {
    const std::lock_guard guard(requests_lock_);
    if (stopping_) return fail("The clipboard thread has ended.");
    OwnRequest& request = requests_.emplace_back(OwnRequest{shared_text, not_set_after, {}});
    done = request.done.get_future();
  }
  wake_.signal();
  if (done.wait_for(take_timeout_) != std::future_status::ready) {
    const std::lock_guard guard(requests_lock_);
    const auto queued = std::find_if(requests_.begin(), requests_.end(),
                                     [&](const OwnRequest& r) { return r.text == shared_text; });
    // Still waiting: withdrawn, so that it cannot replace a text copied after this failure.
    if (queued != requests_.end()) {
      requests_.erase(queued);
      return fail("The clipboard thread did not answer in time.");
    }
    // Taken up already: its answer comes with the X server's.
  }
  return done.get();
}

std::shared_ptr<const std::string> SelectionServer::owned_text() const {
  const std::lock_guard guard(owned_lock_);
  return owned_;
}

bool SelectionServer::stopped() {
  const std::lock_guard guard(requests_lock_);
  return stopping_;
}

void SelectionServer::serve() {
  xcb_connection_t* connection = endpoint_.connection.get();
  for (;;) {
    {
      const std::lock_guard guard(requests_lock_);
      if (stopping_) break;
    }
    take_pending_requests();
    // Replies fetched above may have queued events: drain before sleeping in poll.
    while (const Event event{xcb_poll_for_event(connection)}) handle(*event);
    drop_expired_transfers();
    xcb_flush(connection);
    if (xcb_connection_has_error(connection) != 0) break;

    std::array<pollfd, 2> waits{pollfd{xcb_get_file_descriptor(connection), POLLIN, 0},
                                pollfd{wake_.fd(), POLLIN, 0}};
    ::poll(waits.data(), waits.size(), poll_timeout_ms());
    wake_.clear();
  }
  // The display is gone or we are stopping: later writes fail at once.
  const std::lock_guard guard(requests_lock_);
  stopping_ = true;
  for (OwnRequest& request : requests_) {
    request.done.set_value(fail("The connection to the X display is lost."));
  }
  requests_.clear();
}

void SelectionServer::take_pending_requests() {
  std::deque<OwnRequest> requests;
  {
    const std::lock_guard guard(requests_lock_);
    requests.swap(requests_);
  }
  for (OwnRequest& request : requests) {
    request.done.set_value(take_ownership(std::move(request.text), request.not_set_after));
  }
}

Result<bool> SelectionServer::take_ownership(std::shared_ptr<const std::string> text,
                                             xcb_timestamp_t not_set_after) {
  xcb_connection_t* connection = endpoint_.connection.get();
  {
    // Set before the X server names us owner, so a reader that sees us as owner never
    // finds the previous text.
    const std::lock_guard guard(owned_lock_);
    owned_ = std::move(text);
  }
  latin1_ = {};
  // With a time, the X server itself refuses when the selection was set after it. (Only
  // our own write could have done that while we own it, so owning it afterwards means
  // the new text is ours to serve.)
  xcb_set_selection_owner(connection, endpoint_.window, endpoint_.atoms.clipboard, not_set_after);
  const Reply<xcb_get_selection_owner_reply_t> reply{xcb_get_selection_owner_reply(
      connection, xcb_get_selection_owner(connection, endpoint_.atoms.clipboard), nullptr)};
  if (reply && reply->owner == endpoint_.window) return true;
  {
    const std::lock_guard guard(owned_lock_);
    owned_.reset();
  }
  if (!reply) return fail("The connection to the X display is lost.");
  if (not_set_after != XCB_CURRENT_TIME) return false;  // a newer owner keeps it
  return fail("The X server did not give us the clipboard.");
}

void SelectionServer::handle(const xcb_generic_event_t& event) {
  switch (event.response_type & kEventType) {
    case XCB_SELECTION_REQUEST:
      answer(reinterpret_cast<const xcb_selection_request_event_t&>(event));
      break;
    case XCB_SELECTION_CLEAR:
      lose_ownership_if_taken();
      break;
    case XCB_PROPERTY_NOTIFY: {
      const auto& notify = reinterpret_cast<const xcb_property_notify_event_t&>(event);
      if (notify.state == XCB_PROPERTY_DELETE) send_next_chunk(notify.window, notify.atom);
      break;
    }
    default:
      // Errors of requests to requestor windows that are gone meanwhile: their
      // transfers run out on their own.
      break;
  }
}

void SelectionServer::answer(const xcb_selection_request_event_t& request) {
  xcb_connection_t* connection = endpoint_.connection.get();
  const Atoms& atoms = endpoint_.atoms;
  // Obsolete clients leave the property out and mean the target's name.
  const xcb_atom_t property = request.property == XCB_NONE ? request.target : request.property;
  bool delivered = false;
  if (request.selection == atoms.clipboard && request.owner == endpoint_.window) {
    if (request.target == atoms.targets) {
      const std::array<xcb_atom_t, 5> offered{atoms.targets, atoms.utf8_string,
                                              atoms.text_plain_utf8, atoms.string, atoms.text};
      xcb_change_property(connection, XCB_PROP_MODE_REPLACE, request.requestor, property,
                          XCB_ATOM_ATOM, 32, offered.size(), offered.data());
      delivered = true;
    } else if (is_text_target(request.target)) {
      try {
        delivered = send_text(request, property);
      } catch (const std::bad_alloc&) {
        delivered = false;  // no memory for this answer: refused, and we serve on
      }
    }
  }
  notify_requestor(connection, request, delivered ? property : XCB_NONE);
}

bool SelectionServer::is_text_target(xcb_atom_t target) const {
  const Atoms& atoms = endpoint_.atoms;
  return target == atoms.utf8_string || target == atoms.text_plain_utf8 || target == atoms.string ||
         target == atoms.text;
}

bool SelectionServer::send_text(const xcb_selection_request_event_t& request, xcb_atom_t property) {
  xcb_connection_t* connection = endpoint_.connection.get();
  const Atoms& atoms = endpoint_.atoms;
  std::shared_ptr<const std::string> text = owned_text();
  if (!text) return false;
  // STRING, and TEXT when every character fits it, go out in ISO 8859-1 for older
  // programs; the rest as the UTF-8 we hold, typed as asked (TEXT as UTF8_STRING).
  xcb_atom_t type = request.target;
  if (request.target == atoms.string || request.target == atoms.text) {
    const Latin1Form& latin1 = latin1_form(text);
    if (request.target == atoms.string || latin1.exact) {
      type = atoms.string;
      text = latin1.bytes;
    } else {
      type = atoms.utf8_string;
    }
  }
  if (text->size() <= chunk_bytes_) {
    xcb_change_property(connection, XCB_PROP_MODE_REPLACE, request.requestor, property, type, 8,
                        static_cast<std::uint32_t>(text->size()), text->data());
    return true;
  }
  // Too large for one request: announce the size, then send a chunk each time the
  // requestor deletes the property.
  const std::array<std::uint32_t, 1> mask{XCB_EVENT_MASK_PROPERTY_CHANGE};
  xcb_change_window_attributes(connection, request.requestor, XCB_CW_EVENT_MASK, mask.data());
  const std::array<std::uint32_t, 1> size{static_cast<std::uint32_t>(text->size())};
  xcb_change_property(connection, XCB_PROP_MODE_REPLACE, request.requestor, property,
                      endpoint_.atoms.incr, 32, 1, size.data());

  const auto same = [&](const Transfer& transfer) {
    return transfer.requestor == request.requestor && transfer.property == property;
  };
  std::erase_if(transfers_, same);
  if (transfers_.size() >= kMaxTransfers) end_transfer(transfers_.begin());
  transfers_.push_back(Transfer{request.requestor, property, type, std::move(text), 0,
                                Clock::now() + kServeChunkTimeout});
  return true;
}

const SelectionServer::Latin1Form& SelectionServer::latin1_form(
    const std::shared_ptr<const std::string>& text) {
  if (latin1_.source != text) {
    latin1_ = Latin1Form{text, std::make_shared<const std::string>(utf8_to_latin1(*text)),
                         fits_latin1(*text)};
  }
  return latin1_;
}

void SelectionServer::send_next_chunk(xcb_window_t requestor, xcb_atom_t property) {
  const auto transfer = std::find_if(transfers_.begin(), transfers_.end(), [&](const Transfer& t) {
    return t.requestor == requestor && t.property == property;
  });
  if (transfer == transfers_.end()) return;
  const std::size_t length = std::min(chunk_bytes_, transfer->text->size() - transfer->sent);
  // A chunk of length 0 tells the requestor that the text is complete.
  xcb_change_property(endpoint_.connection.get(), XCB_PROP_MODE_REPLACE, requestor, property,
                      transfer->type, 8, static_cast<std::uint32_t>(length),
                      transfer->text->data() + transfer->sent);
  transfer->sent += length;
  transfer->deadline = Clock::now() + kServeChunkTimeout;
  if (length == 0) end_transfer(transfer);
}

void SelectionServer::end_transfer(std::vector<Transfer>::iterator transfer) {
  const xcb_window_t requestor = transfer->requestor;
  transfers_.erase(transfer);
  const bool still_used = std::any_of(transfers_.begin(), transfers_.end(),
                                      [&](const Transfer& t) { return t.requestor == requestor; });
  if (still_used) return;
  const std::array<std::uint32_t, 1> no_events{XCB_EVENT_MASK_NO_EVENT};
  xcb_change_window_attributes(endpoint_.connection.get(), requestor, XCB_CW_EVENT_MASK,
                               no_events.data());
}

void SelectionServer::lose_ownership_if_taken() {
  // A clear can be older than our latest write: ask who owns the selection now.
  xcb_connection_t* connection = endpoint_.connection.get();
  const Reply<xcb_get_selection_owner_reply_t> reply{xcb_get_selection_owner_reply(
      connection, xcb_get_selection_owner(connection, endpoint_.atoms.clipboard), nullptr)};
  if (reply && reply->owner == endpoint_.window) return;
  latin1_ = {};
  const std::lock_guard guard(owned_lock_);
  owned_.reset();
}

void SelectionServer::drop_expired_transfers() {
  const Clock::time_point now = Clock::now();
  for (auto transfer = transfers_.begin(); transfer != transfers_.end();) {
    if (transfer->deadline <= now) {
      end_transfer(transfer);
      transfer = transfers_.begin();  // end_transfer invalidates the iterators
    } else {
      ++transfer;
    }
  }
}

int SelectionServer::poll_timeout_ms() const {
  if (transfers_.empty()) return -1;
  const auto earliest =
      std::min_element(transfers_.begin(), transfers_.end(),
                       [](const Transfer& a, const Transfer& b) { return a.deadline < b.deadline; })
          ->deadline;
  const auto left = std::chrono::ceil<std::chrono::milliseconds>(earliest - Clock::now());
  return static_cast<int>(std::max<std::chrono::milliseconds::rep>(left.count(), 0));
}

}  // namespace qm::platform::x11
