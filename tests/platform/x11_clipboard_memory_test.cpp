// The X11 clipboard when the process cannot hold a text: this test program's operator new
// refuses large allocations while a test asks it to, as a process near its memory limit
// would. Runs inside the private desktop of qm_add_desktop_test.

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <limits>
#include <new>
#include <string>

#include "platform/linux/x11_clipboard.h"
#include "x11_peers.h"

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

TEST(X11ClipboardMemory, TextTooLargeToHold_IsNoTextAndTheClipboardWorksOn) {
  auto opened = open_clipboard();
  ASSERT_TRUE(opened.has_value()) << opened.error().message;
  const std::unique_ptr<Clipboard> clipboard = std::move(*opened);
  const std::string large(std::size_t{24} << 20, 'x');  // within the reader's size limit
  const test::TempFile file(large);
  test::xclip_set(file);
  {
    const AllocationCeiling ceiling(std::size_t{16} << 20);
    const auto text = clipboard->read_text();
    ASSERT_FALSE(text.has_value());
    EXPECT_EQ(text.error().message, "The clipboard text does not fit in memory.");
    EXPECT_FALSE(clipboard->read_text().has_value()) << "remembered until the owner changes";

    const auto written = clipboard->write_text(large);
    ASSERT_FALSE(written.has_value());
    EXPECT_EQ(written.error().message, "The text to write does not fit in memory.");
  }
  const test::TempFile fine("fine again");
  test::xclip_set(fine);
  const auto text = clipboard->read_text();
  ASSERT_TRUE(text.has_value()) << text.error().message;
  EXPECT_EQ(*text, "fine again");
}

}  // namespace
}  // namespace qm::platform
