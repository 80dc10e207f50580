#pragma once

// Owns the CLIPBOARD selection for the texts we write and answers other clients'
// requests for it (TARGETS, UTF8_STRING, text/plain;charset=utf-8, STRING in ISO 8859-1
// with "?" for other characters, TEXT; INCR for large texts) from a thread of its own, until
// another client takes the selection. Its connection is used by that thread alone, so no other
// thread can take its events.

#include <chrono>
#include <cstddef>
#include <deque>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "base/result.h"
#include "platform/linux/xcb_handles.h"

namespace qm::platform::x11 {

// How long a requestor may leave a chunk of a large text unread before we give up on it.
inline constexpr auto kServeChunkTimeout = std::chrono::seconds{5};
// How long a write waits for the serving thread to take the selection.
inline constexpr std::chrono::milliseconds kTakeOwnershipTimeout{2000};

// An eventfd that wakes the serving thread from its poll.
class WakeEvent {
 public:
  WakeEvent();
  WakeEvent(const WakeEvent&) = delete;
  WakeEvent& operator=(const WakeEvent&) = delete;
  ~WakeEvent();
  bool valid() const noexcept { return fd_ >= 0; }
  int fd() const noexcept { return fd_; }
  void signal() const noexcept;
  void clear() const noexcept;

 private:
  int fd_;
};

class SelectionServer {
 public:
  // Connects and starts the serving thread; a write that the thread has not taken up
  // within `take_timeout` is withdrawn.
  static Result<std::unique_ptr<SelectionServer>> start(
      const char* display_name, std::chrono::milliseconds take_timeout = kTakeOwnershipTimeout);
  SelectionServer(const SelectionServer&) = delete;
  SelectionServer& operator=(const SelectionServer&) = delete;
  ~SelectionServer();

  // Makes `text` the clipboard's contents, owned by us; true once it is. With the X
  // server's time `not_set_after`, only while nobody has set the clipboard after that
  // time: otherwise nothing changes and the answer is false. A write that the serving
  // thread has not taken up in time is withdrawn and fails; it never lands later. Called
  // from any thread.
  Result<bool> own(std::string text, xcb_timestamp_t not_set_after = XCB_CURRENT_TIME);

  // The text we serve while we own CLIPBOARD, null otherwise.
  std::shared_ptr<const std::string> owned_text() const;
  xcb_window_t window() const noexcept { return endpoint_.window; }
  // Whether the serving thread has ended (its connection is lost): every write fails.
  bool stopped();

 private:
  using Clock = std::chrono::steady_clock;

  struct OwnRequest {
    std::shared_ptr<const std::string> text;
    xcb_timestamp_t not_set_after;
    std::promise<Result<bool>> done;
  };
  // One large text on its way to a requestor, chunk by chunk.
  struct Transfer {
    xcb_window_t requestor;
    xcb_atom_t property;
    xcb_atom_t type;
    std::shared_ptr<const std::string> text;
    std::size_t sent;
    Clock::time_point deadline;
  };

  SelectionServer(Endpoint endpoint, std::chrono::milliseconds take_timeout);
  void serve();
  void take_pending_requests();
  Result<bool> take_ownership(std::shared_ptr<const std::string> text,
                              xcb_timestamp_t not_set_after);
  void handle(const xcb_generic_event_t& event);
  void answer(const xcb_selection_request_event_t& request);
  bool is_text_target(xcb_atom_t target) const;
  bool send_text(const xcb_selection_request_event_t& request, xcb_atom_t property);
  void send_next_chunk(xcb_window_t requestor, xcb_atom_t property);
  void lose_ownership_if_taken();
  void drop_expired_transfers();
  void end_transfer(std::vector<Transfer>::iterator transfer);
  int poll_timeout_ms() const;

  Endpoint endpoint_;
  std::chrono::milliseconds take_timeout_;
  WakeEvent wake_;  // new requests or the stop
  std::size_t chunk_bytes_;

  mutable std::mutex owned_lock_;  // guards owned_
  std::shared_ptr<const std::string> owned_;

  std::mutex requests_lock_;  // guards requests_ and stopping_
  std::deque<OwnRequest> requests_;
  bool stopping_ = false;

  // The text we serve in ISO 8859-1, made at the first request that needs it, so that
  // requestors asking again and again cost no further copies. Serving thread only.
  struct Latin1Form {
    std::shared_ptr<const std::string> source;
    std::shared_ptr<const std::string> bytes;
    bool exact = false;  // every character had its byte
  };
  const Latin1Form& latin1_form(const std::shared_ptr<const std::string>& text);

  std::vector<Transfer> transfers_;  // serving thread only
  Latin1Form latin1_;
  std::thread thread_;
};

}  // namespace qm::platform::x11
