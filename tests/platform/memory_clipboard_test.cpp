#include "platform/memory_clipboard.h"

#include <gtest/gtest.h>

namespace qm::platform {
namespace {

TEST(MemoryClipboard, ReadWithoutText_Fails) {
  MemoryClipboard clipboard;
  EXPECT_FALSE(clipboard.read_text().has_value());
  clipboard.set_text("x");
  clipboard.set_no_text();
  EXPECT_FALSE(clipboard.read_text().has_value());
  EXPECT_EQ(clipboard.read_count(), 2u);
}

TEST(MemoryClipboard, ReadsWhatWasWritten_AsValidUtf8) {
  MemoryClipboard clipboard;
  clipboard.set_text("a\xFF");
  EXPECT_EQ(*clipboard.read_text(), "a\xEF\xBF\xBD");
  ASSERT_TRUE(clipboard.write_text("").has_value());
  EXPECT_EQ(*clipboard.read_text(), "");
}

TEST(MemoryClipboard, FailingWrite_KeepsContentsAndIsRecorded) {
  MemoryClipboard clipboard;
  clipboard.set_text("secret");
  clipboard.fail_writes(true);
  EXPECT_FALSE(clipboard.write_text("").has_value());
  EXPECT_EQ(clipboard.text(), "secret");
  EXPECT_EQ(clipboard.writes(), std::vector<std::string>{""});
}

}  // namespace
}  // namespace qm::platform
