// The monitor task against the in-memory clipboard, on the real executor.

#include "monitor/run_monitor.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <vector>

#include "monitor/executor.h"
#include "monitor/text_digest.h"
#include "monitor_probe.h"
#include "platform/memory_clipboard.h"
#include "support/test_engine.h"

namespace qm::monitor {
namespace {

using Texts = std::vector<std::string>;

class RunMonitorTest : public ::testing::Test {
 protected:
  void start() {
    executor_.spawn(
        run_monitor(test::probed_opener(clipboard_, probe_), engine_, test::probe_handler(probe_)));
  }
  // Waits until `count` texts were handed over, then for a few more ticks.
  void expect_scans_settle_at(const Texts& expected) {
    ASSERT_TRUE(probe_->wait_until([&] { return probe_->scanned.size() >= expected.size(); }))
        << "only " << probe_->scanned_texts().size() << " scans";
    ASSERT_TRUE(probe_->wait_for_more_reads(4));
    EXPECT_EQ(probe_->scanned_texts(), expected);
  }

  std::shared_ptr<platform::MemoryClipboard> clipboard_ =
      std::make_shared<platform::MemoryClipboard>();
  std::shared_ptr<test::MonitorProbe> probe_ = std::make_shared<test::MonitorProbe>();
  std::shared_ptr<scanner::Engine> engine_ = qm::test::make_shared_engine();
  Executor executor_;  // last: its workers stop before the state above goes
};

TEST_F(RunMonitorTest, TextPresentAtStart_IsScannedOnTheFirstTick) {
  clipboard_->set_text("present at start");
  start();
  expect_scans_settle_at({"present at start"});
  const std::lock_guard guard(probe_->lock);
  EXPECT_EQ(probe_->scanned_at_read.front(), 1u);
}

TEST_F(RunMonitorTest, SameTextAgainAfterADifferentOne_IsScannedAgain) {
  clipboard_->set_text("first");
  start();
  expect_scans_settle_at({"first"});
  clipboard_->set_text("second");
  expect_scans_settle_at({"first", "second"});
  clipboard_->set_text("first");
  expect_scans_settle_at({"first", "second", "first"});
}

TEST_F(RunMonitorTest, NoText_TicksEndSilentlyAndTheLastDigestStays) {
  clipboard_->set_no_text();
  start();
  expect_scans_settle_at({});
  clipboard_->set_text("kept");
  expect_scans_settle_at({"kept"});
  clipboard_->set_no_text();
  ASSERT_TRUE(probe_->wait_for_more_reads(3));
  clipboard_->set_text("kept");  // the last text dealt with: not new
  expect_scans_settle_at({"kept"});
}

TEST_F(RunMonitorTest, RescanRequestWithUnchangedText_ScansItExactlyOnceMore) {
  clipboard_->set_text("unchanged");
  start();
  expect_scans_settle_at({"unchanged"});
  engine_->rescan_requested.store(true, std::memory_order_release);
  expect_scans_settle_at({"unchanged", "unchanged"});
  EXPECT_FALSE(engine_->rescan_requested.load());
}

TEST_F(RunMonitorTest, RescanRequestThenNewText_ScansTheNewTextTwice) {
  // Both happen while the monitor handles "old", so no tick falls between them.
  probe_->respond = [this](const std::string& text, const std::string& digest,
                           platform::Clipboard&) {
    if (text == "old") {
      engine_->rescan_requested.store(true, std::memory_order_release);
      clipboard_->set_text("new");
    }
    return digest;
  };
  clipboard_->set_text("old");
  start();
  expect_scans_settle_at({"old", "new", "new"});
}

TEST_F(RunMonitorTest, DigestGivenByTheHandler_IsWhatTheNextTicksCompareWith) {
  // Like a block: the handler empties the clipboard and gives the empty text's digest.
  probe_->respond = [](const std::string& text, const std::string& digest,
                       platform::Clipboard& clipboard) {
    if (text != "blocked") return digest;
    (void)clipboard.write_text("");
    return text_digest("");
  };
  clipboard_->set_text("blocked");
  start();
  expect_scans_settle_at({"blocked"});
  EXPECT_EQ(clipboard_->text(), "");
}

TEST_F(RunMonitorTest, FailedWriteBack_TheTextIsScannedAgainOnTheNextTick) {
  probe_->respond = [](const std::string&, const std::string&, platform::Clipboard& clipboard) {
    (void)clipboard.write_text("");  // fails: the text stays
    return text_digest("");
  };
  clipboard_->fail_writes(true);
  clipboard_->set_text("stays");
  start();
  ASSERT_TRUE(probe_->wait_until([&] { return probe_->scanned.size() >= 3; }));
  const std::lock_guard guard(probe_->lock);
  EXPECT_EQ(probe_->scanned_at_read[1], probe_->scanned_at_read[0] + 1);
  EXPECT_EQ(probe_->scanned_at_read[2], probe_->scanned_at_read[1] + 1);
}

TEST(RunMonitorOpen, UnopenableClipboard_OneWaitLineASecondUntilItOpens) {
  auto probe = std::make_shared<test::MonitorProbe>();
  auto clipboard = std::make_shared<platform::MemoryClipboard>();
  clipboard->set_text("after the wait");
  auto attempts = std::make_shared<std::atomic<int>>(0);
  ClipboardOpener opener = [=]() -> Result<std::unique_ptr<platform::Clipboard>> {
    if (attempts->fetch_add(1) < 2) return fail(std::string(platform::kClipboardUnavailable));
    return std::unique_ptr<platform::Clipboard>{
        std::make_unique<test::ProbedClipboard>(clipboard, probe)};
  };
  auto engine = qm::test::make_shared_engine();

  ::testing::internal::CaptureStderr();
  {
    Executor executor;
    executor.spawn(run_monitor(opener, engine, test::probe_handler(probe)));
    ASSERT_TRUE(probe->wait_until([&] { return probe->scanned.size() == 1; }));
  }
  const std::string printed = ::testing::internal::GetCapturedStderr();
  const std::string line =
      "Wait for clipboard: The selected clipboard is not supported with the current system "
      "configuration.\n";
  EXPECT_EQ(printed, line + line);
  EXPECT_EQ(attempts->load(), 3);
}

}  // namespace
}  // namespace qm::monitor
