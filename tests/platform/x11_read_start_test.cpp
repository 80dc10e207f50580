// The start of an X11 clipboard read against a real X server (Xvfb), with the clipboard
// taken by another client at a precise point: this program's own xcb_get_selection_owner
// runs a test's step before it asks libxcb's, and its own xcb_change_property (the request
// whose notification gives the read its time) can run one once the X server has answered
// the owner query and before the request goes out. Runs inside the private desktop of
// qm_add_desktop_test.

#include <dlfcn.h>
#include <gtest/gtest.h>
#include <xcb/xcb.h>

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <utility>

#include "platform/linux/x11_clipboard.h"
#include "platform/linux/x11_selection_server.h"
#include "platform/linux/xcb_handles.h"
#include "x11_peers.h"
#include "x11_test_clients.h"

namespace {

// The step to run before each owner query of the thread that set it.
thread_local std::function<void()>* before_owner_query = nullptr;
// The step to run once, at this thread's first property change after an owner query has
// been answered.
thread_local std::function<void()>* after_owner_answer = nullptr;
// This thread's last owner query, and its answer when a step took it early.
thread_local xcb_connection_t* queried_connection = nullptr;
thread_local xcb_get_selection_owner_cookie_t last_query{};
thread_local xcb_get_selection_owner_reply_t* answer_taken_early = nullptr;

template <class Function>
Function libxcb(const char* name) {
  return reinterpret_cast<Function>(::dlsym(RTLD_NEXT, name));
}

}  // namespace

// Definitions in the executable take precedence over libxcb's, so every such request of
// this program, the clipboard's included, comes here.
extern "C" xcb_get_selection_owner_cookie_t xcb_get_selection_owner(xcb_connection_t* connection,
                                                                    xcb_atom_t selection) {
  using Query = xcb_get_selection_owner_cookie_t (*)(xcb_connection_t*, xcb_atom_t);
  static const auto libxcb_query = libxcb<Query>("xcb_get_selection_owner");
  if (before_owner_query != nullptr) {
    std::function<void()>* step = std::exchange(before_owner_query, nullptr);  // not within it
    (*step)();
    before_owner_query = step;
  }
  last_query = libxcb_query(connection, selection);
  queried_connection = connection;
  return last_query;
}

extern "C" xcb_get_selection_owner_reply_t* xcb_get_selection_owner_reply(
    xcb_connection_t* connection, xcb_get_selection_owner_cookie_t cookie,
    xcb_generic_error_t** error) {
  using Answer =
      xcb_get_selection_owner_reply_t* (*)(xcb_connection_t*, xcb_get_selection_owner_cookie_t,
                                           xcb_generic_error_t**);
  static const auto libxcb_answer = libxcb<Answer>("xcb_get_selection_owner_reply");
  if (answer_taken_early != nullptr && connection == queried_connection &&
      cookie.sequence == last_query.sequence) {
    return std::exchange(answer_taken_early, nullptr);
  }
  return libxcb_answer(connection, cookie, error);
}

extern "C" xcb_void_cookie_t xcb_change_property(xcb_connection_t* connection, uint8_t mode,
                                                 xcb_window_t window, xcb_atom_t property,
                                                 xcb_atom_t type, uint8_t format, uint32_t data_len,
                                                 const void* data) {
  using Change = xcb_void_cookie_t (*)(xcb_connection_t*, uint8_t, xcb_window_t, xcb_atom_t,
                                       xcb_atom_t, uint8_t, uint32_t, const void*);
  static const auto libxcb_change = libxcb<Change>("xcb_change_property");
  if (after_owner_answer != nullptr && connection == queried_connection) {
    // Waiting for the answer means that the server has handled the query; this request
    // is not sent yet, so the step's changes come between the two.
    answer_taken_early = xcb_get_selection_owner_reply(connection, last_query, nullptr);
    std::exchange(after_owner_answer, nullptr)->operator()();
  }
  return libxcb_change(connection, mode, window, property, type, format, data_len, data);
}

namespace qm::platform {
namespace {

using test::other_program;
using test::server_time;
using test::server_time_after;

// While it lives, `step` is the one that `slot` (one of the steps above) names.
class ArmedStep {
 public:
  ArmedStep(std::function<void()>*& slot, std::function<void()> step)
      : slot_(slot), step_(std::move(step)) {
    slot_ = &step_;
  }
  ArmedStep(const ArmedStep&) = delete;
  ArmedStep& operator=(const ArmedStep&) = delete;
  ~ArmedStep() { slot_ = nullptr; }

 private:
  std::function<void()>*& slot_;
  std::function<void()> step_;
};

// The write-back over what was just read lands: the clipboard still held that copy.
void expect_write_back_lands(Clipboard& clipboard, const std::string& rewrite) {
  const auto written = clipboard.write_back(rewrite);
  ASSERT_TRUE(written.has_value()) << written.error().message;
  EXPECT_EQ(*written, WriteBack::Written);
  EXPECT_EQ(test::xclip_get().bytes, rewrite);
}

TEST(X11ReadStart, ClipboardTakenAgainJustBeforeTheRead_NeitherRestartsItNorCountsAfterIt) {
  // With a read limit of 2 s, so that a read that started over at every change would fail.
  auto opened = open_x11_clipboard(nullptr, {std::size_t{1} << 20, std::chrono::milliseconds{1000},
                                             std::chrono::milliseconds{2000}});
  ASSERT_TRUE(opened.has_value()) << opened.error().message;
  const std::unique_ptr<Clipboard> clipboard = std::move(*opened);
  const auto other = other_program("held by another program");
  ASSERT_NE(other, nullptr);
  {
    // A program that sets its clipboard again and again, each time just before we ask:
    // every change comes before the read it would disturb.
    const ArmedStep taken_again(before_owner_query,
                                [&] { (void)other->own("held by another program"); });
    const auto text = clipboard->read_text();
    ASSERT_TRUE(text.has_value()) << text.error().message;
    EXPECT_EQ(*text, "held by another program");
  }
  EXPECT_TRUE(clipboard->unchanged_since_last_read());
  expect_write_back_lands(*clipboard, "rewritten");
}

TEST(X11ReadStart, CopiedAsTheReadBegins_ItsTextIsReadAndItsRedactionWritten) {
  auto opened = open_clipboard();
  ASSERT_TRUE(opened.has_value()) << opened.error().message;
  const std::unique_ptr<Clipboard> clipboard = std::move(*opened);
  auto clock = x11::open_endpoint(nullptr, XCB_EVENT_MASK_PROPERTY_CHANGE);
  ASSERT_TRUE(clock.has_value()) << clock.error().message;
  const auto other = other_program("the first copy");
  ASSERT_NE(other, nullptr);
  {
    // The copy comes a server millisecond after whatever the read has done so far.
    bool copied = false;
    const ArmedStep copy(before_owner_query, [&] {
      if (std::exchange(copied, true)) return;
      if (!server_time_after(*clock, server_time(*clock))) {
        ADD_FAILURE() << "the server's clock stands";
        return;
      }
      (void)other->own("copied as the read began");
    });
    const auto text = clipboard->read_text();
    ASSERT_TRUE(text.has_value()) << text.error().message;
    EXPECT_EQ(*text, "copied as the read began");
  }
  // What was read is what the clipboard holds: its redaction replaces it.
  expect_write_back_lands(*clipboard, "its redaction");
}

// The copy reaches the X server after it has told the read who owns the clipboard, and
// before the read has the server's time: the owner it was told of is gone already, so the
// read starts over with the new one. Taken for the old owner's, the new text could not be
// written back over.
TEST(X11ReadStart, CopiedOnceTheOwnerIsToldButBeforeTheTime_TheReadStartsOverWithTheNewCopy) {
  auto opened = open_clipboard();
  ASSERT_TRUE(opened.has_value()) << opened.error().message;
  const std::unique_ptr<Clipboard> clipboard = std::move(*opened);
  const auto first = other_program("the first copy");
  const auto second = other_program();
  ASSERT_TRUE(first && second);
  {
    const ArmedStep copy(after_owner_answer,
                         [&] { (void)second->own("copied between owner and time"); });
    const auto text = clipboard->read_text();
    ASSERT_TRUE(text.has_value()) << text.error().message;
    EXPECT_EQ(*text, "copied between owner and time");
  }
  EXPECT_TRUE(clipboard->unchanged_since_last_read());
  expect_write_back_lands(*clipboard, "its redaction");
}

}  // namespace
}  // namespace qm::platform
