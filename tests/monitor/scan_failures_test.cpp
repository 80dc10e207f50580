#include "monitor/scan_failures.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "captured_fd.h"

namespace qm::monitor {
namespace {

using namespace std::chrono_literals;
using testing::CapturedFd;
using Clock = ScanFailures::Clock;

const Clock::time_point kStart = Clock::time_point{} + 1000s;
const std::string kFirstLine = "⚠️ Clipboard check failed: out of memory\n";

std::string count_line(int failures) {
  return "⚠️ Clipboard check failed again: out of memory; " + std::to_string(failures) +
         (failures == 1 ? " failure" : " failures") + " of this text since the last report\n";
}

// Fails the scan of `digest` once at each of `times` after kStart, each time checking that
// the scan was not held back then.
void fail_at(ScanFailures& failures, const std::string& digest,
             const std::vector<Clock::duration>& times) {
  for (const auto time : times) {
    EXPECT_FALSE(failures.holds_back(digest, kStart + time)) << time.count();
    failures.note_failure(digest, "out of memory", kStart + time);
  }
}

TEST(ScanFailures, TextThatKeepsFailing_WaitsDoublingTo30sAndIsSaidOnceAMinute) {
  ScanFailures failures;
  const CapturedFd err(STDERR_FILENO);
  const std::vector<Clock::duration> retries = {0s, 1s, 3s, 7s, 15s, 31s, 61s, 91s, 121s, 151s};
  for (std::size_t i = 0; i + 1 < retries.size(); ++i) {
    fail_at(failures, "a", {retries[i]});
    EXPECT_TRUE(failures.holds_back("a", kStart + retries[i + 1] - 1ns)) << i;
    EXPECT_FALSE(failures.holds_back("another", kStart + retries[i])) << i;
  }
  // At 61 s: the six failures since the first line; at 121 s: those at 91 and 121 s.
  EXPECT_EQ(err.text(), kFirstLine + count_line(6) + count_line(2));
}

TEST(ScanFailures, ClipboardSetAgainWithTheFailingText_EndsTheWaitAndItStartsAgainAtOneSecond) {
  ScanFailures failures;
  const CapturedFd err(STDERR_FILENO);
  fail_at(failures, "a", {0s, 1s, 3s});
  failures.note_set_again("another");  // not the failing text: nothing changes
  EXPECT_TRUE(failures.holds_back("a", kStart + 4s));
  failures.note_set_again("a");
  fail_at(failures, "a", {4s});
  EXPECT_TRUE(failures.holds_back("a", kStart + 5s - 1ns));
  EXPECT_FALSE(failures.holds_back("a", kStart + 5s));
  EXPECT_EQ(err.text(), kFirstLine) << "the same text: its failures go on being counted";
}

TEST(ScanFailures, TextDoneWith_ItsUnsaidCountIsSaidAndItFailsAfreshLater) {
  struct Case {
    const char* name;
    void (*done_with)(ScanFailures&);
  };
  const Case cases[] = {
      {"another text read", [](ScanFailures& f) { f.note_text("another"); }},
      {"a scan completed", [](ScanFailures& f) { f.note_scan_completed(); }},
      {"another text failed", [](ScanFailures& f) { f.note_failure("b", "no memory", kStart); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScanFailures failures;
    const CapturedFd err(STDERR_FILENO);
    fail_at(failures, "a", {0s, 1s, 3s});
    failures.note_text("a");  // the same text read again: nothing changes
    EXPECT_TRUE(failures.holds_back("a", kStart + 4s));
    const std::string before = err.text();
    c.done_with(failures);
    EXPECT_EQ(err.text().substr(before.size(), count_line(2).size()), count_line(2));
    EXPECT_FALSE(failures.holds_back("a", kStart + 4s));
    const std::string after = err.text();
    fail_at(failures, "a", {4s});
    EXPECT_EQ(err.text().substr(after.size()), kFirstLine);
  }
}

TEST(ScanFailures, TextDoneWithAfterAllWasSaid_SaysNothingMore) {
  ScanFailures failures;
  const CapturedFd err(STDERR_FILENO);
  fail_at(failures, "a", {0s});
  failures.note_scan_completed();
  failures.note_text("another");
  EXPECT_EQ(err.text(), kFirstLine);
}

}  // namespace
}  // namespace qm::monitor
