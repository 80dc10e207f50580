/*
 * Tests MemoryClipboard, an in-memory clipboard whose text a test can set or clear. A test can
 * also make its writes fail, turn change tracking on, or lose it, and then check what reads and
 * writes return. Reads give UTF-8 with malformed bytes replaced. A read is counted whether or not
 * text was there, and each attempted write is recorded, even one that failed.
 */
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
  // Both reads count, including the ones that found no text.
  EXPECT_EQ(clipboard.read_count(), 2u);
}

TEST(MemoryClipboard, ReadsWhatWasWritten_AsValidUtf8) {
  MemoryClipboard clipboard;
  clipboard.set_text("a\xFF");
  // 0xFF is never a valid UTF-8 byte, so the read replaces it with U+FFFD, encoded as EF BF BD.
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

TEST(MemoryClipboard, TrackingChanges_UnchangedFromASuccessfulReadUntilTheNextSet) {
  MemoryClipboard clipboard;
  clipboard.set_text("a");
  ASSERT_TRUE(clipboard.read_text().has_value());
  EXPECT_FALSE(clipboard.unchanged_since_last_read()) << "not tracking";
  EXPECT_FALSE(clipboard.tells_changes());

  clipboard.track_changes(true);
  EXPECT_TRUE(clipboard.tells_changes());
  // Turning tracking on after a successful read counts as unchanged. Any later set clears that,
  // even one with the same text, and so does a successful write or a failed read.
  EXPECT_TRUE(clipboard.unchanged_since_last_read());
  clipboard.set_text("a");
  EXPECT_FALSE(clipboard.unchanged_since_last_read()) << "set again, same text";
  ASSERT_TRUE(clipboard.read_text().has_value());
  clipboard.fail_writes(true);
  EXPECT_FALSE(clipboard.write_text("b").has_value());
  EXPECT_TRUE(clipboard.unchanged_since_last_read()) << "a failed write changes nothing";
  clipboard.fail_writes(false);
  ASSERT_TRUE(clipboard.write_text("b").has_value());
  EXPECT_FALSE(clipboard.unchanged_since_last_read()) << "written";
  clipboard.set_no_text();
  EXPECT_FALSE(clipboard.read_text().has_value());
  EXPECT_FALSE(clipboard.unchanged_since_last_read()) << "the last read failed";
}

TEST(MemoryClipboard, Lost_ReadsAndWritesFailForGood) {
  MemoryClipboard clipboard;
  clipboard.track_changes(true);
  clipboard.set_text("a");
  ASSERT_TRUE(clipboard.read_text().has_value());
  EXPECT_FALSE(clipboard.is_lost());
  clipboard.lose();
  EXPECT_TRUE(clipboard.is_lost());
  // Losing the clipboard ends the unchanged state, even with tracking on and a successful read
  // just before.
  EXPECT_FALSE(clipboard.unchanged_since_last_read());
  EXPECT_FALSE(clipboard.read_text().has_value());
  EXPECT_FALSE(clipboard.write_text("b").has_value());
}

}  // namespace
}  // namespace qm::platform
