// The monitor task on a real X server (Xvfb) with xclip and xsel as the other clients.
// Runs inside the private desktop of qm_add_desktop_test.

#include <gtest/gtest.h>
#include <signal.h>

#include <atomic>
#include <string>
#include <vector>

#include "monitor/executor.h"
#include "monitor/run_monitor.h"
#include "monitor_harness.h"
#include "monitor_probe.h"
#include "platform/linux/x11_clipboard.h"
#include "x11_peers.h"

namespace qm::monitor {
namespace {

using Texts = std::vector<std::string>;
using qm::test::TempFile;

const std::string kSsnText = "SSN 123-45-6789 \xF0\x9F\x98\x80 caf\xC3\xA9";
const std::string kRedactedText = "SSN [SSN_US_REDACTED] \xF0\x9F\x98\x80 caf\xC3\xA9";
const std::string kWaitLine =
    "Wait for clipboard: The selected clipboard is not supported with the current system "
    "configuration.\n";

// Opens the X clipboard of `display` (nullptr: $DISPLAY) behind the probe, counting tries.
ClipboardOpener x11_opener(const char* display, std::shared_ptr<test::MonitorProbe> probe,
                           std::shared_ptr<std::atomic<int>> attempts) {
  return [display, probe, attempts]() -> Result<std::unique_ptr<platform::Clipboard>> {
    auto opened = platform::open_x11_clipboard(display);
    attempts->fetch_add(1);
    probe->changed.notify_all();
    if (!opened) return fail(std::move(opened).error().message);
    std::shared_ptr<platform::Clipboard> inner = std::move(*opened);
    return std::unique_ptr<platform::Clipboard>{
        std::make_unique<test::ProbedClipboard>(std::move(inner), probe)};
  };
}

class X11MonitorTest : public ::testing::Test {
 protected:
  void start() {
    executor_.spawn(watch_clipboard(x11_opener(nullptr, probe_, attempts_), engine_,
                                    test::probe_handler(probe_)));
  }
  void expect_scans_settle_at(const Texts& expected) {
    test::expect_scans_settle_at(*probe_, expected);
  }

  std::shared_ptr<test::MonitorProbe> probe_ = std::make_shared<test::MonitorProbe>();
  std::shared_ptr<std::atomic<int>> attempts_ = std::make_shared<std::atomic<int>>(0);
  std::shared_ptr<scanner::Engine> engine_ = test::built_engine();
  Executor executor_;  // last: its workers stop before the state above goes
};

TEST_F(X11MonitorTest, TextPresentAtStart_IsScannedOnceOnTheFirstTick) {
  const TempFile file(kSsnText);
  qm::test::xclip_set(file);
  start();
  expect_scans_settle_at({kSsnText});
  const std::lock_guard guard(probe_->lock);
  EXPECT_EQ(probe_->scanned_at_tick.front(), 1u);
}

TEST_F(X11MonitorTest, ImageOnlyAndOwnerlessClipboards_AreSilent) {
  const TempFile png("\x89PNG\r\n\x1A\n");
  qm::test::xclip_set(png, "image/png");
  start();
  expect_scans_settle_at({});
  {
    // An owner that counts: one request per text type, however many ticks pass.
    const qm::test::HostileOwner picture(QM_HOSTILE_OWNER, "image-only");
    ASSERT_TRUE(qm::test::HostileOwner::owns());
    ASSERT_TRUE(probe_->wait_for_more_ticks(20));
    expect_scans_settle_at({});
    EXPECT_EQ(picture.text_requests(), 4u);
  }
  qm::test::xsel_clear();
  expect_scans_settle_at({});
  const TempFile text("a text at last");
  qm::test::xclip_set(text);
  expect_scans_settle_at({"a text at last"});
}

TEST_F(X11MonitorTest, RuleChangeThenNewText_ScansTheNewTextTwice) {
  const TempFile old_text("old");
  const auto new_text = std::make_shared<const TempFile>("new");
  // Both happen while the monitor handles "old", so no tick falls between them.
  probe_->respond = [this, new_text](const std::string& text, const std::string& digest,
                                     platform::Clipboard&) {
    if (text == "old") {
      engine_->rescan_requested.store(true, std::memory_order_release);
      qm::test::xclip_set(*new_text);
    }
    return digest;
  };
  qm::test::xclip_set(old_text);
  start();
  expect_scans_settle_at({"old", "new", "new"});
}

TEST_F(X11MonitorTest, LateAnswerFromThePreviousOwner_OnlyTheNewOwnersTextIsScanned) {
  const qm::test::HostileOwner owner(QM_HOSTILE_OWNER, "late-answer");
  ASSERT_TRUE(qm::test::HostileOwner::owns());
  start();
  // The owner holds the first read's request until that read has given up, then hands the
  // clipboard over and answers it late.
  ASSERT_TRUE(probe_->wait_until([&] { return probe_->reads >= 1; }));
  owner.signal(SIGUSR1);
  expect_scans_settle_at({"fresh text from the new owner"});
}

TEST_F(X11MonitorTest, ClientThatOwnsTheClipboardSetsItAgain_EveryNewTextIsScanned) {
  auto other = platform::open_x11_clipboard(nullptr);  // another program, one X client
  ASSERT_TRUE(other.has_value()) << other.error().message;
  ASSERT_TRUE((*other)->write_text("first").has_value());
  start();
  expect_scans_settle_at({"first"});
  ASSERT_TRUE((*other)->write_text("second").has_value());
  expect_scans_settle_at({"first", "second"});
  std::size_t reads = 0;
  {
    const std::lock_guard guard(probe_->lock);
    reads = probe_->reads;
  }
  ASSERT_TRUE((*other)->write_text("second").has_value());  // the same text again
  expect_scans_settle_at({"first", "second"});
  const std::lock_guard guard(probe_->lock);
  EXPECT_EQ(probe_->reads, reads + 1) << "read once more, not scanned";
}

// The whole task on the X clipboard: scan, enforcement, audit rows and events.
class X11EnforcingTest : public ::testing::Test {
 protected:
  void start() {
    executor_.spawn(run_monitor(
        harness_.engine, harness_.audit_store, harness_.take_sender(),
        MonitorServices{x11_opener(nullptr, probe_, attempts_), harness_.alerts.outputs()}));
  }
  // Waits for `count` events, then for a few more ticks, and gives every event.
  std::vector<storage::LogEvent> events_settled_at(std::size_t count) {
    EXPECT_TRUE(harness_.wait_for_events(count));
    EXPECT_TRUE(probe_->wait_for_more_ticks(4));
    return harness_.events();
  }

  test::MonitorHarness harness_;
  std::shared_ptr<test::MonitorProbe> probe_ = std::make_shared<test::MonitorProbe>();
  std::shared_ptr<std::atomic<int>> attempts_ = std::make_shared<std::atomic<int>>(0);
  Executor executor_;  // last: its workers stop before the state above goes
};

TEST_F(X11EnforcingTest, Block_LeavesAnEmptyTextThatXclipReads) {
  const TempFile file("this is strictly confidential");
  qm::test::xclip_set(file);
  start();
  const auto events = events_settled_at(1);
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].rule_name, "Banned Term: strictly confidential");
  const qm::test::CommandOutput read = qm::test::xclip_get();
  EXPECT_EQ(read.status, 0);
  EXPECT_EQ(read.bytes, "");
}

TEST_F(X11EnforcingTest, StringOnlyOwnerWithAnAwsKey_IsBlockedAndReadsBackEmpty) {
  const TempFile file("deploy caf\xE9 AKIAIOSFODNN7EXAMPLE");  // ISO 8859-1
  qm::test::xclip_set(file, "STRING");
  start();
  const auto events = events_settled_at(1);
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].rule_name, "AWS_Access_Key");
  EXPECT_EQ(events[0].action, "BLOCKED");
  EXPECT_EQ(qm::test::xclip_get("STRING").bytes, "");
  EXPECT_EQ(qm::test::xclip_get().bytes, "");
}

TEST_F(X11EnforcingTest, Redaction_IsWrittenBackByteForByteAndNotScannedAgain) {
  const TempFile file(kSsnText);
  qm::test::xclip_set(file);
  start();
  const auto events = events_settled_at(1);
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].action, "REDACTED");
  EXPECT_EQ(qm::test::xclip_get().bytes, kRedactedText);
}

TEST_F(X11EnforcingTest, RuleChangeWithUnchangedText_RescansExactlyOnce) {
  const TempFile file("host 10.1.2.3 up");
  qm::test::xclip_set(file);
  start();
  ASSERT_EQ(events_settled_at(1).size(), 1u);
  harness_.engine->update_rule(43, scanner::Action::Ignore);
  const auto events = events_settled_at(2);
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[1].rule_name, "IP_Internal");
  EXPECT_EQ(harness_.audit_rows(), events);
}

TEST_F(X11EnforcingTest, TenMebibyteText_IsReadAndItsRedactionServedThroughIncr) {
  std::string big;
  while (big.size() < (std::size_t{10} << 20)) big += "0123456789abcde\n";
  const TempFile file(big + kSsnText);
  qm::test::xclip_set(file);
  start();
  const auto events = events_settled_at(1);
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].rule_name, "SSN_US");
  const qm::test::CommandOutput read = qm::test::xclip_get();
  EXPECT_TRUE(read.bytes == big + kRedactedText) << read.bytes.size() << " bytes";
}

TEST(X11MonitorOpen, NoDisplay_OneWaitLinePerTryUntilTheDisplayAppears) {
  qm::test::PrivateXServer server;
  ASSERT_FALSE(server.display().empty());
  auto probe = std::make_shared<test::MonitorProbe>();
  auto attempts = std::make_shared<std::atomic<int>>(0);
  auto engine = test::built_engine();

  ::testing::internal::CaptureStderr();
  {
    Executor executor;
    executor.spawn(watch_clipboard(x11_opener(server.display().c_str(), probe, attempts), engine,
                                   test::probe_handler(probe)));
    ASSERT_TRUE(probe->wait_until([&] { return attempts->load() >= 2; }));
    ASSERT_TRUE(server.start());
    // The monitor reads the clipboard only once it is open.
    ASSERT_TRUE(probe->wait_until([&] { return probe->reads >= 2; }));
  }
  const std::string printed = ::testing::internal::GetCapturedStderr();
  std::string expected;
  for (int i = 1; i < attempts->load(); ++i) expected += kWaitLine;
  EXPECT_EQ(printed, expected);
}

TEST(X11MonitorOpen, ServerGoneAndBack_TheClipboardIsOpenedAgainAndWatched) {
  qm::test::PrivateXServer server;
  ASSERT_TRUE(server.start());
  auto probe = std::make_shared<test::MonitorProbe>();
  auto attempts = std::make_shared<std::atomic<int>>(0);
  const TempFile before("before the outage");
  const TempFile after("after the outage");

  ::testing::internal::CaptureStderr();
  {
    Executor executor;
    executor.spawn(watch_clipboard(x11_opener(server.display().c_str(), probe, attempts),
                                   test::built_engine(), test::probe_handler(probe)));
    qm::test::xclip_set(before, "UTF8_STRING", server.display());
    ASSERT_TRUE(probe->wait_until([&] { return probe->scanned.size() == 1; }));
    server.stop();
    ASSERT_TRUE(probe->wait_until([&] { return attempts->load() >= 3; }));
    ASSERT_TRUE(server.start());
    qm::test::xclip_set(after, "UTF8_STRING", server.display());
    ASSERT_TRUE(probe->wait_until([&] { return probe->scanned.size() == 2; }));
  }
  const std::string printed = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(probe->scanned_texts(), (Texts{"before the outage", "after the outage"}));
  // Two opens succeeded; every other attempt printed its line.
  std::string expected;
  for (int i = 2; i < attempts->load(); ++i) expected += kWaitLine;
  EXPECT_EQ(printed, expected);
}

}  // namespace
}  // namespace qm::monitor
