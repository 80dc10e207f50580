// The monitor task against the in-memory clipboard, on the real executor: its loop with a
// probe in place of the tick's work, and the whole task with the real parts.

#include "monitor/run_monitor.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <new>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

#include "ai/embedder.h"
#include "ai/intent_categories.h"
#include "ai/intent_model.h"
#include "monitor/executor.h"
#include "monitor/text_digest.h"
#include "monitor_harness.h"
#include "monitor_probe.h"
#include "platform/memory_clipboard.h"

namespace qm::monitor {
namespace {

using namespace std::chrono_literals;
using Texts = std::vector<std::string>;

const std::string kWaitLine =
    "Wait for clipboard: The selected clipboard is not supported with the current system "
    "configuration.\n";

std::string clipboard_kind(const ::testing::TestParamInfo<bool>& info) {
  return info.param ? "TrackingChanges" : "ReadingEveryTick";
}

// Every behaviour holds alike for a clipboard that tells when it is unchanged (param true)
// and for one read on every tick.
class RunMonitorTest : public ::testing::TestWithParam<bool> {
 protected:
  void SetUp() override { clipboard_->track_changes(GetParam()); }
  void start() {
    executor_.spawn(watch_clipboard(test::probed_opener(clipboard_, probe_), engine_,
                                    test::probe_handler(probe_), test::probe_clock(probe_)));
  }
  void expect_scans_settle_at(const Texts& expected) {
    test::expect_scans_settle_at(*probe_, expected);
  }
  // The handler throws for `failing`, and deals with every other text.
  void fail_scans_of(const std::string& failing) {
    probe_->respond = [failing](const std::string& text, const std::string& digest,
                                platform::Clipboard&) {
      if (text == failing) throw std::runtime_error("out of memory");
      return digest;
    };
  }

  std::shared_ptr<platform::MemoryClipboard> clipboard_ =
      std::make_shared<platform::MemoryClipboard>();
  std::shared_ptr<test::MonitorProbe> probe_ = std::make_shared<test::MonitorProbe>();
  std::shared_ptr<scanner::Engine> engine_ = test::built_engine();
  Executor executor_;  // last: its workers stop before the state above goes
};

TEST_P(RunMonitorTest, TextPresentAtStart_IsScannedOnTheFirstTick) {
  clipboard_->set_text("present at start");
  start();
  expect_scans_settle_at({"present at start"});
  const std::lock_guard guard(probe_->lock);
  EXPECT_EQ(probe_->scanned_at_tick.front(), 1u);
}

TEST_P(RunMonitorTest, SameTextAgainAfterADifferentOne_IsScannedAgain) {
  clipboard_->set_text("first");
  start();
  expect_scans_settle_at({"first"});
  clipboard_->set_text("second");
  expect_scans_settle_at({"first", "second"});
  clipboard_->set_text("first");
  expect_scans_settle_at({"first", "second", "first"});
}

TEST_P(RunMonitorTest, NoText_TicksEndSilentlyAndTheLastDigestStays) {
  clipboard_->set_no_text();
  start();
  expect_scans_settle_at({});
  clipboard_->set_text("kept");
  expect_scans_settle_at({"kept"});
  clipboard_->set_no_text();
  ASSERT_TRUE(probe_->wait_for_more_ticks(3));
  clipboard_->set_text("kept");  // the last text dealt with: not new
  expect_scans_settle_at({"kept"});
}

TEST_P(RunMonitorTest, RescanRequestWithUnchangedText_ScansItExactlyOnceMore) {
  clipboard_->set_text("unchanged");
  start();
  expect_scans_settle_at({"unchanged"});
  engine_->rescan_requested.store(true, std::memory_order_release);
  expect_scans_settle_at({"unchanged", "unchanged"});
  EXPECT_FALSE(engine_->rescan_requested.load());
}

TEST_P(RunMonitorTest, RescanRequestWhoseReadFails_IsKeptUntilTheTextIsScanned) {
  clipboard_->set_text("unchanged");
  start();
  expect_scans_settle_at({"unchanged"});
  clipboard_->fail_reads(1);
  engine_->rescan_requested.store(true, std::memory_order_release);
  expect_scans_settle_at({"unchanged", "unchanged"});
}

TEST_P(RunMonitorTest, RescanThatThrows_IsDoneOnItsRetryASecondLater) {
  probe_->clock_step = 250ms;
  auto scans = std::make_shared<std::atomic<int>>(0);
  probe_->respond = [scans](const std::string&, const std::string& digest, platform::Clipboard&) {
    if (scans->fetch_add(1) == 1) throw std::runtime_error("the rescan gave up");
    return digest;
  };
  clipboard_->set_text("unchanged");
  ::testing::internal::CaptureStderr();
  start();
  expect_scans_settle_at({"unchanged"});
  engine_->rescan_requested.store(true, std::memory_order_release);
  expect_scans_settle_at({"unchanged", "unchanged", "unchanged"});
  EXPECT_EQ(::testing::internal::GetCapturedStderr(),
            "⚠️ Clipboard check failed: the rescan gave up\n");
  const auto ticks = probe_->scan_ticks();
  EXPECT_EQ(ticks[2], ticks[1] + 4) << "owed all along, and held for 1 s of ticks";
  EXPECT_FALSE(engine_->rescan_requested.load());
}

TEST_P(RunMonitorTest, ScanThatAlwaysFails_IsTriedAfter1_2And4sAndSaidOnce) {
  // 10 s of the task's time after the first scan, at tick 1, then the clock stands still.
  probe_->clock_step = 250ms;
  probe_->clock_end = 250ms + 10s;
  fail_scans_of("too large to scan");
  clipboard_->set_text("too large to scan");
  ::testing::internal::CaptureStderr();
  start();
  ASSERT_TRUE(probe_->wait_until([&] { return probe_->ticks >= 41 + 10; }));
  EXPECT_EQ(probe_->scan_ticks(), (std::vector<std::size_t>{1, 5, 13, 29}));
  EXPECT_EQ(::testing::internal::GetCapturedStderr(),
            "⚠️ Clipboard check failed: out of memory\n");
  // A text vouched unchanged, or whose owner stays, is not even read while it waits.
  EXPECT_EQ(clipboard_->read_count(), 4u);
}

TEST_P(RunMonitorTest, FailingScan_AnotherTextIsScannedOnTheNextTickAndEndsTheWait) {
  probe_->clock_end = 0s;  // no retry is ever due
  // "another" is copied while "failing" fails, and "failing" again while "another" is
  // dealt with: each is scanned on the next tick.
  auto calls = std::make_shared<std::atomic<int>>(0);
  probe_->respond = [this, calls](const std::string& text, const std::string& digest,
                                  platform::Clipboard&) {
    const int call = calls->fetch_add(1);
    if (call == 0) clipboard_->set_text("another");
    if (call == 1) clipboard_->set_text("failing");
    if (text == "failing") throw std::runtime_error("out of memory");
    return digest;
  };
  clipboard_->set_text("failing");
  ::testing::internal::CaptureStderr();
  start();
  expect_scans_settle_at({"failing", "another", "failing"});
  EXPECT_EQ(probe_->scan_ticks(), (std::vector<std::size_t>{1, 2, 3}));
  const std::string line = "⚠️ Clipboard check failed: out of memory\n";
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), line + line);
}

TEST_P(RunMonitorTest, FailingScan_SameTextCopiedAgain_IsRetriedAtOnceWhereTheClipboardTells) {
  // The text is copied again while its first scan fails; a clipboard that cannot tell so
  // holds the text back until its retry, at tick 5.
  probe_->clock_step = 250ms;
  probe_->clock_end = 1250ms;
  auto first = std::make_shared<std::atomic<bool>>(true);
  probe_->respond = [this, first](const std::string&, const std::string&,
                                  platform::Clipboard&) -> std::string {
    if (first->exchange(false)) clipboard_->set_text("failing");
    throw std::runtime_error("out of memory");
  };
  clipboard_->set_text("failing");
  ::testing::internal::CaptureStderr();
  start();
  ASSERT_TRUE(probe_->wait_until([&] { return probe_->ticks >= 5 + 10; }));
  EXPECT_EQ(probe_->scan_ticks(),
            GetParam() ? (std::vector<std::size_t>{1, 2}) : (std::vector<std::size_t>{1, 5}));
  EXPECT_EQ(::testing::internal::GetCapturedStderr(),
            "⚠️ Clipboard check failed: out of memory\n");
}

TEST_P(RunMonitorTest, FailingScan_OwedRescanOfAnotherText_IsNotHeld) {
  probe_->clock_end = 0s;  // no retry would ever be due
  // "dealt" is dealt with; then "failing" fails while a rule change comes and "dealt" is
  // copied back: only the owed rescan makes the next tick scan "dealt" again.
  probe_->respond = [this](const std::string& text, const std::string& digest,
                           platform::Clipboard&) {
    if (text == "dealt") return digest;
    engine_->rescan_requested.store(true, std::memory_order_release);
    clipboard_->set_text("dealt");
    throw std::runtime_error("out of memory");
  };
  clipboard_->set_text("dealt");
  start();
  expect_scans_settle_at({"dealt"});
  clipboard_->set_text("failing");
  expect_scans_settle_at({"dealt", "failing", "dealt"});
  const auto ticks = probe_->scan_ticks();
  EXPECT_EQ(ticks[2], ticks[1] + 1);
}

TEST_P(RunMonitorTest, RescanRequestThenNewText_ScansTheNewTextTwice) {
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

TEST_P(RunMonitorTest, DigestGivenByTheHandler_IsWhatTheNextTicksCompareWith) {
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

TEST_P(RunMonitorTest, FailedWriteBack_TheTextIsScannedAgainOnTheNextTick) {
  probe_->respond = [](const std::string&, const std::string&, platform::Clipboard& clipboard) {
    (void)clipboard.write_text("");  // fails: the text stays
    return text_digest("");
  };
  clipboard_->fail_writes(true);
  clipboard_->set_text("stays");
  start();
  ASSERT_TRUE(probe_->wait_until([&] { return probe_->scanned.size() >= 3; }));
  const std::lock_guard guard(probe_->lock);
  EXPECT_EQ(probe_->scanned_at_tick[1], probe_->scanned_at_tick[0] + 1);
  EXPECT_EQ(probe_->scanned_at_tick[2], probe_->scanned_at_tick[1] + 1);
}

INSTANTIATE_TEST_SUITE_P(Clipboards, RunMonitorTest, ::testing::Bool(), clipboard_kind);

TEST(RunMonitorTrackingChanges, UnchangedClipboard_IsReadOnlyWhenSetAgainOrDueForARescan) {
  auto clipboard = std::make_shared<platform::MemoryClipboard>();
  clipboard->track_changes(true);
  clipboard->set_text("held");
  auto probe = std::make_shared<test::MonitorProbe>();
  auto engine = test::built_engine();
  Executor executor;
  executor.spawn(
      watch_clipboard(test::probed_opener(clipboard, probe), engine, test::probe_handler(probe)));
  test::expect_scans_settle_at(*probe, {"held"});
  const std::size_t reads = clipboard->read_count();
  ASSERT_TRUE(probe->wait_for_more_ticks(5));
  EXPECT_EQ(clipboard->read_count(), reads) << "idle ticks read nothing";

  clipboard->set_text("held");  // set again with the same text: read, not scanned
  test::expect_scans_settle_at(*probe, {"held"});
  EXPECT_EQ(clipboard->read_count(), reads + 1);

  engine->rescan_requested.store(true, std::memory_order_release);
  test::expect_scans_settle_at(*probe, {"held", "held"});
  EXPECT_EQ(clipboard->read_count(), reads + 2);
}

// A clipboard whose first read throws, as one that runs out of memory copying the text.
class FirstReadThrows final : public platform::Clipboard {
 public:
  explicit FirstReadThrows(std::shared_ptr<platform::Clipboard> inner) : inner_(std::move(inner)) {}
  Result<std::string> read_text() override {
    if (!thrown_.exchange(true)) throw std::bad_alloc();
    return inner_->read_text();
  }
  Status<> write_text(std::string_view text) override { return inner_->write_text(text); }
  Result<platform::WriteBack> write_back(std::string_view text) override {
    return inner_->write_back(text);
  }
  bool unchanged_since_last_read() override { return inner_->unchanged_since_last_read(); }
  bool tells_changes() override { return inner_->tells_changes(); }
  bool owner_unchanged_since_last_read() override {
    return inner_->owner_unchanged_since_last_read();
  }

 private:
  std::shared_ptr<platform::Clipboard> inner_;
  std::atomic<bool> thrown_{false};
};

TEST(RunMonitorFailures, ExceptionInATick_EndsItWithOneLineAndTheTextIsTriedAgain) {
  // A read is tried again on the next tick, a scan after 1 s (4 ticks of 250 ms).
  struct Case {
    std::string name;
    bool read_throws;
    Texts scans;
    std::vector<std::size_t> at_ticks;
    std::string line;
  };
  const Case cases[] = {
      {"read", true, {"tried again"}, {2}, "⚠️ Clipboard check failed: std::bad_alloc\n"},
      {"scan",
       false,
       {"tried again", "tried again"},
       {1, 5},
       "⚠️ Clipboard check failed: the scan gave up\n"},
  };
  for (const bool tracking : {false, true}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(c.name + (tracking ? ", tracking changes" : ", reading every tick"));
      auto memory = std::make_shared<platform::MemoryClipboard>();
      memory->track_changes(tracking);
      memory->set_text("tried again");
      std::shared_ptr<platform::Clipboard> clipboard = memory;
      if (c.read_throws) clipboard = std::make_shared<FirstReadThrows>(memory);
      auto probe = std::make_shared<test::MonitorProbe>();
      probe->clock_step = 250ms;
      // The handler throws on its first text only.
      auto throws = std::make_shared<std::atomic<bool>>(!c.read_throws);
      probe->respond = [throws](const std::string&, const std::string& digest,
                                platform::Clipboard&) {
        if (throws->exchange(false)) throw std::runtime_error("the scan gave up");
        return digest;
      };
      ::testing::internal::CaptureStderr();
      {
        Executor executor;
        executor.spawn(watch_clipboard(test::probed_opener(clipboard, probe), test::built_engine(),
                                       test::probe_handler(probe), test::probe_clock(probe)));
        test::expect_scans_settle_at(*probe, c.scans);
      }
      EXPECT_EQ(::testing::internal::GetCapturedStderr(), c.line);
      EXPECT_EQ(probe->scan_ticks(), c.at_ticks);
    }
  }
}

// The whole task: scan, enforcement, audit rows and events.
class RunMonitorEnforcingTest : public ::testing::TestWithParam<bool> {
 protected:
  void SetUp() override { clipboard_->track_changes(GetParam()); }
  void start() {
    executor_.spawn(
        run_monitor(harness_.engine, harness_.audit_store, harness_.take_sender(),
                    MonitorServices{test::probed_opener(clipboard_, probe_),
                                    harness_.alerts.outputs(), test::probe_clock(probe_)}));
  }
  // Waits for `count` events, then for a few more ticks, and gives every event.
  std::vector<storage::LogEvent> events_settled_at(std::size_t count) {
    EXPECT_TRUE(harness_.wait_for_events(count));
    EXPECT_TRUE(probe_->wait_for_more_ticks(4));
    return harness_.events();
  }

  test::MonitorHarness harness_;
  std::shared_ptr<platform::MemoryClipboard> clipboard_ =
      std::make_shared<platform::MemoryClipboard>();
  std::shared_ptr<test::MonitorProbe> probe_ = std::make_shared<test::MonitorProbe>();
  Executor executor_;  // last: its workers stop before the state above goes
};

TEST_P(RunMonitorEnforcingTest, SsnRedaction_IsWrittenBackAndNotScannedAgain) {
  clipboard_->set_text("Call 123-45-6789 now");
  start();
  const auto events = events_settled_at(1);
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].action, "REDACTED");
  EXPECT_EQ(clipboard_->text(), "Call [SSN_US_REDACTED] now");
  EXPECT_EQ(clipboard_->writes().size(), 1u);
}

TEST_P(RunMonitorEnforcingTest, TextWithoutFindings_IsScannedOnceAndNothingHappens) {
  clipboard_->set_text("nothing to see here");
  start();
  ASSERT_TRUE(probe_->wait_for_more_ticks(5));
  EXPECT_TRUE(harness_.events().empty());
  EXPECT_TRUE(harness_.audit_rows().empty());
  EXPECT_TRUE(clipboard_->writes().empty());
}

TEST_P(RunMonitorEnforcingTest, FailedWriteOnBlock_TheTextIsScannedAgainOnEveryTick) {
  clipboard_->fail_writes(true);
  clipboard_->set_text("this is strictly confidential");
  start();
  ASSERT_TRUE(probe_->wait_until([&] { return probe_->written_at_tick.size() >= 3; }));
  {
    const std::lock_guard guard(probe_->lock);
    EXPECT_EQ(probe_->written_at_tick[1], probe_->written_at_tick[0] + 1);
    EXPECT_EQ(probe_->written_at_tick[2], probe_->written_at_tick[1] + 1);
  }
  clipboard_->fail_writes(false);
  ASSERT_TRUE(probe_->wait_until([&] { return clipboard_->text() == ""; }));
  const std::size_t writes = clipboard_->writes().size();
  const auto events = events_settled_at(writes);
  EXPECT_EQ(events.size(), writes);  // one block finding per scan, and no scan after the write
  EXPECT_EQ(clipboard_->writes().size(), writes);
  for (const auto& event : events) EXPECT_EQ(event.action, "BLOCKED");
}

TEST_P(RunMonitorEnforcingTest, RuleChangeWithUnchangedText_ReportsItsFindingsOnceMore) {
  clipboard_->set_text("host 10.1.2.3 up");
  start();
  ASSERT_EQ(events_settled_at(1).size(), 1u);
  harness_.engine->update_rule(43, scanner::Action::Ignore);
  const auto events = events_settled_at(2);
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[1].rule_name, "IP_Internal");
}

// An embedding runner whose first category lies exactly along every other text.
class FirstCategoryEverywhere final : public ai::Embedder {
 public:
  Result<std::vector<ai::Embedding>> embed(std::span<const std::string> texts) const override {
    std::vector<ai::Embedding> vectors;
    for (const auto& text : texts) {
      const bool other_category =
          std::any_of(ai::intent_categories().begin() + 1, ai::intent_categories().end(),
                      [&](const ai::IntentCategory& category) { return text == category.phrases; });
      vectors.push_back(other_category ? ai::Embedding{0.0F, 1.0F} : ai::Embedding{1.0F, 0.0F});
    }
    return vectors;
  }
};

TEST_P(RunMonitorEnforcingTest, IntentTier_AddsItsBlockFindingLastOnlyWhileSwitchedOn) {
  struct Case {
    bool ai_enabled;
    std::string text;
    std::vector<std::string> events;
    std::string clipboard;
  };
  const std::string threat =
      fmt::format("Sagelight: {} (Confidence: 100%) BLOCKED", ai::intent_categories().front().name);
  const std::vector<Case> cases = {
      {true, "Call 123-45-6789 now please", {"SSN_US REDACTED", threat}, ""},
      {false,
       "Mail 123-45-6789 later please",
       {"SSN_US REDACTED"},
       "Mail [SSN_US_REDACTED] later please"},
  };
  harness_.engine->set_intent_model(
      std::make_shared<ai::IntentModel>(std::make_unique<FirstCategoryEverywhere>()));
  start();
  std::size_t seen = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.ai_enabled);
    harness_.engine->ai_enabled.store(c.ai_enabled, std::memory_order_release);
    clipboard_->set_text(c.text);
    const auto events = events_settled_at(seen + c.events.size());
    std::vector<std::string> got;
    for (std::size_t i = seen; i < events.size(); ++i) {
      got.push_back(events[i].rule_name + " " + events[i].action);
    }
    EXPECT_EQ(got, c.events);
    EXPECT_EQ(clipboard_->text(), c.clipboard);
    seen = events.size();
  }
}

// An embedding runner that runs out of memory on its first call, and then answers as
// FirstCategoryEverywhere.
class OutOfMemoryOnce final : public ai::Embedder {
 public:
  Result<std::vector<ai::Embedding>> embed(std::span<const std::string> texts) const override {
    if (!failed_.exchange(true)) throw std::bad_alloc();
    return everywhere_.embed(texts);
  }

 private:
  FirstCategoryEverywhere everywhere_;
  mutable std::atomic<bool> failed_{false};
};

TEST_P(RunMonitorEnforcingTest, ScanThatFailsOnce_EnforcesOnItsFirstRetry) {
  probe_->clock_step = 250ms;
  harness_.engine->set_intent_model(
      std::make_shared<ai::IntentModel>(std::make_unique<OutOfMemoryOnce>()));
  harness_.engine->ai_enabled.store(true, std::memory_order_release);
  clipboard_->set_text("Call 123-45-6789 now please");
  ::testing::internal::CaptureStderr();
  start();
  const auto events = events_settled_at(2);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(),
            "⚠️ Clipboard check failed: std::bad_alloc\n");
  std::vector<std::string> got;
  for (const auto& event : events) got.push_back(event.rule_name + " " + event.action);
  EXPECT_EQ(got, (std::vector<std::string>{"SSN_US REDACTED",
                                           fmt::format("Sagelight: {} (Confidence: 100%) BLOCKED",
                                                       ai::intent_categories().front().name)}));
  EXPECT_EQ(clipboard_->text(), "");
  const std::lock_guard guard(probe_->lock);
  EXPECT_EQ(probe_->written_at_tick, std::vector<std::size_t>{5}) << "first tried at tick 1";
}

INSTANTIATE_TEST_SUITE_P(Clipboards, RunMonitorEnforcingTest, ::testing::Bool(), clipboard_kind);

TEST(RunMonitorWriteBack, TextCopiedBeforeTheWriteBack_IsKeptAndScannedNext) {
  for (const bool tracking : {false, true}) {
    SCOPED_TRACE(tracking ? "tracking changes" : "reading every tick");
    // No room in the channel: the monitor waits at its second event until one is taken.
    test::MonitorHarness harness(0);
    auto clipboard = std::make_shared<platform::MemoryClipboard>();
    clipboard->track_changes(tracking);
    clipboard->set_text("key AKIAIOSFODNN7EXAMPLE and 123-45-6789");
    auto probe = std::make_shared<test::MonitorProbe>();
    Executor executor;
    executor.spawn(run_monitor(
        harness.engine, harness.audit_store, harness.take_sender(),
        MonitorServices{test::probed_opener(clipboard, probe), harness.alerts.outputs()}));
    ASSERT_TRUE(harness.wait_for_audit_rows(2));

    clipboard->set_text("Call 123-45-6789 now");  // copied while the first text is handled
    ASSERT_TRUE(harness.wait_for_events(3));
    ASSERT_TRUE(probe->wait_until([&] { return clipboard->text() != "Call 123-45-6789 now"; }));
    EXPECT_EQ(clipboard->text(), "Call [SSN_US_REDACTED] now");
    const auto events = harness.events();
    EXPECT_EQ(events.back().rule_name, "SSN_US");
  }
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
  auto engine = test::built_engine();

  ::testing::internal::CaptureStderr();
  {
    Executor executor;
    executor.spawn(watch_clipboard(opener, engine, test::probe_handler(probe)));
    ASSERT_TRUE(probe->wait_until([&] { return probe->scanned.size() == 1; }));
  }
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), kWaitLine + kWaitLine);
  EXPECT_EQ(attempts->load(), 3);
}

TEST(RunMonitorOpen, LostClipboard_IsOpenedAgainWithAWaitLineASecondMeanwhile) {
  auto probe = std::make_shared<test::MonitorProbe>();
  auto first = std::make_shared<platform::MemoryClipboard>();
  first->set_text("before");
  auto second = std::make_shared<platform::MemoryClipboard>();
  second->set_text("after");
  auto attempts = std::make_shared<std::atomic<int>>(0);
  ClipboardOpener opener = [=]() -> Result<std::unique_ptr<platform::Clipboard>> {
    const int attempt = attempts->fetch_add(1);
    if (attempt == 1 || attempt == 2) return fail(std::string(platform::kClipboardUnavailable));
    return std::unique_ptr<platform::Clipboard>{
        std::make_unique<test::ProbedClipboard>(attempt == 0 ? first : second, probe)};
  };

  ::testing::internal::CaptureStderr();
  {
    Executor executor;
    executor.spawn(watch_clipboard(opener, test::built_engine(), test::probe_handler(probe)));
    ASSERT_TRUE(probe->wait_until([&] { return probe->scanned.size() == 1; }));
    first->lose();
    ASSERT_TRUE(probe->wait_until([&] { return probe->scanned.size() == 2; }));
  }
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), kWaitLine + kWaitLine);
  EXPECT_EQ(probe->scanned_texts(), (Texts{"before", "after"}));
  EXPECT_EQ(attempts->load(), 4);
}

}  // namespace
}  // namespace qm::monitor
