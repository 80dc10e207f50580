// The X11 clipboard when the process cannot hold a text: this test program's operator new
// refuses large allocations while a test asks it to, as a process near its memory limit
// would. Runs inside the private desktop of qm_add_desktop_test.

#include <gtest/gtest.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <limits>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "platform/linux/x11_clipboard.h"
#include "platform/linux/xcb_handles.h"
#include "x11_peers.h"
#include "x11_test_clients.h"

namespace {

std::atomic<std::size_t> largest_allocation{std::numeric_limits<std::size_t>::max()};

}  // namespace

void* operator new(std::size_t size) {
  if (size > largest_allocation.load(std::memory_order_relaxed)) throw std::bad_alloc();
  if (void* memory = std::malloc(size == 0 ? 1 : size)) return memory;
  throw std::bad_alloc();
}
void operator delete(void* memory) noexcept { std::free(memory); }
void operator delete(void* memory, std::size_t) noexcept { std::free(memory); }

namespace qm::platform {
namespace {

// While it lives, no allocation of more than `bytes` succeeds.
class AllocationCeiling {
 public:
  explicit AllocationCeiling(std::size_t bytes) { largest_allocation = bytes; }
  AllocationCeiling(const AllocationCeiling&) = delete;
  AllocationCeiling& operator=(const AllocationCeiling&) = delete;
  ~AllocationCeiling() { largest_allocation = std::numeric_limits<std::size_t>::max(); }
};

// The windows below the top level of $DISPLAY's tree: the reader's request windows are
// children of its own, and nothing else in the test's desktop has such windows.
std::size_t nested_windows() {
  struct Disconnect {
    void operator()(xcb_connection_t* connection) const noexcept { xcb_disconnect(connection); }
  };
  const std::unique_ptr<xcb_connection_t, Disconnect> connection{xcb_connect(nullptr, nullptr)};
  const auto children = [&](xcb_window_t window) {
    const x11::Reply<xcb_query_tree_reply_t> tree{
        xcb_query_tree_reply(connection.get(), xcb_query_tree(connection.get(), window), nullptr)};
    std::vector<xcb_window_t> found;
    if (tree) {
      const xcb_window_t* first = xcb_query_tree_children(tree.get());
      found.assign(first, first + xcb_query_tree_children_length(tree.get()));
    }
    return found;
  };
  std::size_t count = 0;
  const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection.get())).data->root;
  for (const xcb_window_t top : children(root)) count += children(top).size();
  return count;
}

// Waits until the number of nested windows is `expected` (the X server handles each
// client's requests in its own order); gives the last count when it never is.
std::size_t nested_windows_settle_at(std::size_t expected) {
  std::size_t count = nested_windows();
  for (const auto give_up = std::chrono::steady_clock::now() + test::kPeerWait;
       count != expected && std::chrono::steady_clock::now() < give_up;) {
    ::usleep(10'000);
    count = nested_windows();
  }
  return count;
}

TEST(X11ClipboardMemory, TextTooLargeToHold_IsReadOnceMemoryAllowsAndLeavesNoWindowBehind) {
  auto opened = open_x11_clipboard(nullptr, test::kRoomyReadLimits);
  ASSERT_TRUE(opened.has_value()) << opened.error().message;
  const std::unique_ptr<Clipboard> clipboard = std::move(*opened);
  const std::string large(std::size_t{24} << 20, 'x');  // within the reader's size limit
  const test::TempFile file(large);
  test::xclip_set(file);
  const std::size_t windows_before = nested_windows();
  {
    const AllocationCeiling ceiling(std::size_t{16} << 20);
    const auto text = clipboard->read_text();
    ASSERT_FALSE(text.has_value());
    EXPECT_EQ(text.error().message, "The clipboard text does not fit in memory.");
    // The owner had sent the whole text: the request's window has no further use.
    EXPECT_EQ(nested_windows_settle_at(windows_before), windows_before);

    const auto written = clipboard->write_text(large);
    ASSERT_FALSE(written.has_value());
    EXPECT_EQ(written.error().message, "The text to write does not fit in memory.");
  }
  // The same text of the same owner, asked again once the back-off allows.
  Result<std::string> text = fail("not read yet");
  for (const auto give_up = std::chrono::steady_clock::now() + test::kPeerWait;
       !text && std::chrono::steady_clock::now() < give_up;) {
    text = clipboard->read_text();
    if (!text) ::usleep(10'000);
  }
  ASSERT_TRUE(text.has_value()) << text.error().message;
  EXPECT_TRUE(*text == large) << text->size() << " bytes";
}

TEST(X11ClipboardMemory, TextThatDoesNotFitOnceMadeValid_GivesNoReadToWriteOver) {
  auto opened = open_x11_clipboard(nullptr, test::kRoomyReadLimits);
  ASSERT_TRUE(opened.has_value()) << opened.error().message;
  const std::unique_ptr<Clipboard> clipboard = std::move(*opened);
  // Fits as it comes; each byte becomes a three-byte U+FFFD when made valid.
  const std::string invalid(std::size_t{12} << 20, '\xFF');
  const test::TempFile file(invalid);
  test::xclip_set(file);
  {
    const AllocationCeiling ceiling(std::size_t{16} << 20);
    const auto text = clipboard->read_text();
    ASSERT_FALSE(text.has_value());
    EXPECT_EQ(text.error().message, "The clipboard text does not fit in memory.");
    EXPECT_FALSE(clipboard->unchanged_since_last_read());
    const auto written = clipboard->write_back("never read");
    ASSERT_TRUE(written.has_value()) << written.error().message;
    EXPECT_EQ(*written, WriteBack::Superseded);
  }
  EXPECT_TRUE(test::xclip_get().bytes == invalid);
}

}  // namespace
}  // namespace qm::platform
