// The X11 clipboard's write-back against a real X server (Xvfb), with a copy made after the
// one we read reaching the server at a precise point: this program's own
// xcb_set_selection_owner runs a test's step around the one it passes to libxcb. Runs inside
// the private desktop of qm_add_desktop_test.

#include <dlfcn.h>
#include <gtest/gtest.h>
#include <xcb/xcb.h>

#include <atomic>
#include <cstdlib>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/linux/x11_clipboard.h"
#include "platform/linux/x11_selection_server.h"
#include "platform/linux/xcb_handles.h"
#include "x11_peers.h"
#include "x11_test_clients.h"

namespace {

// Where the armed step runs: before the ownership request is queued, or once the X server
// has handled it.
enum class StepPlace { BeforeTheRequest, AfterTheServerHandledIt };

struct OwnershipStep {
  StepPlace place;
  std::function<void()> run;
};

// The step for the next ownership request of any thread; taken by that request.
std::atomic<OwnershipStep*> next_ownership_step{nullptr};

}  // namespace

// A definition in the executable takes precedence over libxcb's, so every ownership request
// of this program, the clipboard's serving thread's included, comes here.
extern "C" xcb_void_cookie_t xcb_set_selection_owner(xcb_connection_t* connection,
                                                     xcb_window_t owner, xcb_atom_t selection,
                                                     xcb_timestamp_t time) {
  using Request =
      xcb_void_cookie_t (*)(xcb_connection_t*, xcb_window_t, xcb_atom_t, xcb_timestamp_t);
  static const auto libxcb_request =
      reinterpret_cast<Request>(::dlsym(RTLD_NEXT, "xcb_set_selection_owner"));
  OwnershipStep* const step = next_ownership_step.exchange(nullptr);  // once, and not within it
  if (step != nullptr && step->place == StepPlace::BeforeTheRequest) step->run();
  const xcb_void_cookie_t cookie = libxcb_request(connection, owner, selection, time);
  if (step != nullptr && step->place == StepPlace::AfterTheServerHandledIt) {
    // A reply to a later request comes only once the server has handled this one.
    std::free(xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr));
    step->run();
  }
  return cookie;
}

namespace qm::platform {
namespace {

using test::other_program;
using test::server_time;
using test::server_time_after;

// While it lives, `step` runs at `place` of the next ownership request.
class AtNextOwnershipRequest {
 public:
  AtNextOwnershipRequest(StepPlace place, std::function<void()> run)
      : step_{place, std::move(run)} {
    next_ownership_step = &step_;
  }
  AtNextOwnershipRequest(const AtNextOwnershipRequest&) = delete;
  AtNextOwnershipRequest& operator=(const AtNextOwnershipRequest&) = delete;
  ~AtNextOwnershipRequest() { next_ownership_step = nullptr; }

 private:
  OwnershipStep step_;
};

// A program copies a secret stamped with the key press at t, and a second program copies
// another text stamped t+1: made after the first, but its request reaches the X server
// late, while we redact the first. Wherever it lands around our write, the newer copy stays
// on the clipboard, and its owner keeps it.
TEST(X11WriteBack, CopyMadeAfterTheOneWeRead_StaysWhereverItsRequestLands) {
  struct Case {
    std::string name;
    StepPlace lands;
  };
  const Case cases[] = {
      {"between our check and our write", StepPlace::BeforeTheRequest},
      {"right after our write", StepPlace::AfterTheServerHandledIt},
  };
  const std::string first_copy = "first copy SSN 123-45-6789 end";
  const std::string second_copy = "second copy, made after the first";
  for (const Case& c : cases) {
    auto opened = open_clipboard();
    ASSERT_TRUE(opened.has_value()) << opened.error().message;
    const std::unique_ptr<Clipboard> clipboard = std::move(*opened);
    auto clock = x11::open_endpoint(nullptr, XCB_EVENT_MASK_PROPERTY_CHANGE);
    ASSERT_TRUE(clock.has_value()) << clock.error().message;
    const auto first = other_program();
    const auto second = other_program();
    ASSERT_TRUE(first && second);

    const xcb_timestamp_t pressed = server_time(*clock);
    const auto taken = first->own(first_copy, pressed);
    ASSERT_TRUE(taken && *taken) << c.name << ": the first copy did not land";
    // The second key press comes a millisecond after the first, and our read later still.
    ASSERT_TRUE(server_time_after(*clock, pressed + 1)) << c.name << ": the server's clock stands";
    ASSERT_EQ(*clipboard->read_text(), first_copy) << c.name;

    std::optional<Result<bool>> second_landed;
    {
      const AtNextOwnershipRequest late_copy(
          c.lands, [&] { second_landed = second->own(second_copy, pressed + 1); });
      const auto written = clipboard->write_back("first copy SSN [SSN_US_REDACTED] end");
      ASSERT_TRUE(written.has_value()) << c.name << ": " << written.error().message;
      // Either way the redaction is not what the clipboard holds.
      EXPECT_EQ(*written, WriteBack::Superseded) << c.name;
    }
    ASSERT_TRUE(second_landed.has_value()) << c.name << ": the step did not run";
    ASSERT_TRUE(second_landed->has_value()) << c.name << ": " << second_landed->error().message;
    EXPECT_TRUE(**second_landed) << c.name << ": the X server refused the newer copy";
    EXPECT_EQ(test::clipboard_owner(), second->window()) << c.name;
    EXPECT_NE(second->owned_text(), nullptr) << c.name;
    EXPECT_EQ(test::xclip_get().bytes, second_copy) << c.name;
  }
}

}  // namespace
}  // namespace qm::platform
