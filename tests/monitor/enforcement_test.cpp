// Enforcement against the in-memory clipboard, a real audit store and the real event
// channel; the alerts are recorded at their platform ends. The cases that count alerts
// pass the rate gates of a clock of their own that stands still: the first sound and
// notification pass and later ones are dropped, however long the case takes.

#include "monitor/enforcement.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <asio/co_spawn.hpp>
#include <asio/use_future.hpp>
#include <future>
#include <sstream>
#include <string>
#include <vector>

#include "captured_fd.h"
#include "manual_clock.h"
#include "monitor/executor.h"
#include "monitor/text_digest.h"
#include "monitor_harness.h"
#include "platform/memory_clipboard.h"
#include "scanner/rewrite.h"
#include "scanner/scan.h"

namespace qm::monitor {
namespace {

using storage::LogEvent;
using test::Notification;
using ::testing::ElementsAre;
using ::testing::Field;
using testing::ManualClock;
using Lines = std::vector<std::string>;

// Block (AWS_Access_Key) and Redact (SSN_US), no banned term.
const std::string kBlockAndRedact = "key AKIAIOSFODNN7EXAMPLE id 123-45-6789";
const std::string kSsnOnly = "Call 123-45-6789 now";
const std::string kTwoWarns = "at 10.0.0.1 via 00:1A:2B:3C:4D:5E";
const std::string kBannedTermOnly = "this is strictly confidential";

// The lines of `text` that enforcement prints; notification outcomes (printed by their
// own threads, in no fixed order) are left out.
Lines enforcement_lines(const std::string& text) {
  Lines lines;
  std::istringstream stream(text);
  for (std::string line; std::getline(stream, line);) {
    if (line.rfind("🔔 Notification:", 0) != 0) lines.push_back(line);
  }
  return lines;
}

// "%H:%M:%S": hour 00 to 23, minutes and seconds two digits each.
bool is_time_of_day(const std::string& text) {
  if (text.size() != 8 || text[2] != ':' || text[5] != ':') return false;
  int fields[3] = {};
  for (int i = 0; i < 3; ++i) {
    const char high = text[static_cast<std::size_t>(3 * i)];
    const char low = text[static_cast<std::size_t>(3 * i + 1)];
    if (high < '0' || high > '9' || low < '0' || low > '9') return false;
    fields[i] = (high - '0') * 10 + (low - '0');
  }
  return fields[0] < 24 && fields[1] < 60 && fields[2] < 61;
}

std::vector<std::string> rule_names(const std::vector<LogEvent>& events) {
  std::vector<std::string> names;
  for (const auto& event : events) names.push_back(event.rule_name + " " + event.action);
  return names;
}

class EnforcementTest : public ::testing::Test {
 protected:
  std::vector<scanner::ScanMatch> scan(const std::string& text) {
    return scanner::scan(*harness_.engine, text, scanner::TermLine::Quiet);
  }
  // Starts enforcement of `findings` of `text` on the executor, after the tick's read.
  std::future<void> start(const std::vector<scanner::ScanMatch>& findings,
                          const std::string& text) {
    EXPECT_EQ(clipboard_.read_text().value(), text);
    digest_ = text_digest(text);
    return asio::co_spawn(
        executor_.get(),
        enforce_findings(findings, text, digest_,
                         Enforcement{*harness_.engine, clipboard_, harness_.audit_store, sender_,
                                     harness_.alerts.outputs()},
                         last_digest_),
        asio::use_future);
  }
  // Starts enforcement of kBlockAndRedact with the sender of `small`'s channel of no
  // capacity, which holds only the sender's slot, and returns once it waits at its second
  // send (the second row is written just before).
  std::future<void> start_held_at_second_send(test::MonitorHarness& small, EventSender& sender,
                                              std::string& last_digest) {
    clipboard_.set_text(kBlockAndRedact);
    EXPECT_TRUE(clipboard_.read_text().has_value());
    // The coroutine keeps references to what it is given: members outlive it.
    held_findings_ = scanner::scan(*small.engine, kBlockAndRedact, scanner::TermLine::Quiet);
    digest_ = text_digest(kBlockAndRedact);
    auto done =
        asio::co_spawn(executor_.get(),
                       enforce_findings(held_findings_, kBlockAndRedact, digest_,
                                        Enforcement{*small.engine, clipboard_, small.audit_store,
                                                    sender, small.alerts.outputs()},
                                        last_digest),
                       asio::use_future);
    EXPECT_TRUE(small.wait_for_audit_rows(2));
    return done;
  }
  // The alerts pass the gates of `Clock`, which stands still.
  template <class Clock>
  void use_gates_of() {
    harness_.alerts.gates = test::gates_of<Clock>();
  }
  // Enforces `findings` of `text` to the end and returns what it printed.
  Lines enforce(const std::vector<scanner::ScanMatch>& findings, const std::string& text) {
    const testing::CapturedFd out(STDOUT_FILENO);
    start(findings, text).get();
    return enforcement_lines(out.text());
  }

  test::MonitorHarness harness_;
  EventSender sender_ = harness_.take_sender();
  std::vector<scanner::ScanMatch> held_findings_;
  platform::MemoryClipboard clipboard_;
  std::string digest_;
  std::string last_digest_ = "not set";
  Executor executor_;  // last: its workers stop before the state above goes
};

TEST_F(EnforcementTest, BlockAndRedact_BlockWinsAndEveryFindingIsReportedInOrder) {
  struct Tag {};
  use_gates_of<ManualClock<Tag>>();
  clipboard_.set_text(kBlockAndRedact);
  const auto findings = scan(kBlockAndRedact);
  const Lines printed = enforce(findings, kBlockAndRedact);

  EXPECT_EQ(printed, (Lines{"🔍 Detected 2 matches in clipboard!",
                            "🎯 Incident: Rule='AWS_Access_Key' Action=Block",
                            "🎯 Incident: Rule='SSN_US' Action=Redact", "🛡️ Redacted: SSN_US",
                            "🚫 ENFORCEMENT: Blocking clipboard content."}));
  EXPECT_EQ(clipboard_.writes(), Lines{""});
  EXPECT_EQ(last_digest_, text_digest(""));

  const auto events = harness_.events();
  EXPECT_THAT(rule_names(events), ElementsAre("AWS_Access_Key BLOCKED", "SSN_US REDACTED"));
  EXPECT_EQ(harness_.audit_rows(), events);
  // The preview is that of the scanned text, the same for every finding.
  for (const auto& event : events) {
    EXPECT_EQ(event.content_preview, "key [AWS_Access_Key_...");
    EXPECT_TRUE(is_time_of_day(event.timestamp)) << event.timestamp;
  }

  ASSERT_TRUE(harness_.alerts.runner.shown.wait_for_size(1));
  EXPECT_EQ(
      harness_.alerts.runner.shown.items().front(),
      (Notification{"🚫 Quillmark: Content Blocked", "Blocked sensitive data: AWS_Access_Key"}));
  ASSERT_TRUE(harness_.alerts.audio.played.wait_for_size(1));
}

TEST_F(EnforcementTest, TwoWarnsOnly_NoClipboardWriteAndOneNotification) {
  struct Tag {};
  use_gates_of<ManualClock<Tag>>();
  clipboard_.set_text(kTwoWarns);
  const Lines printed = enforce(scan(kTwoWarns), kTwoWarns);

  EXPECT_EQ(printed, (Lines{"🔍 Detected 2 matches in clipboard!",
                            "🎯 Incident: Rule='IP_Internal' Action=Warn",
                            "🎯 Incident: Rule='MAC_Address' Action=Warn"}));
  EXPECT_TRUE(clipboard_.writes().empty());
  EXPECT_EQ(last_digest_, text_digest(kTwoWarns));
  const auto events = harness_.events();
  EXPECT_THAT(rule_names(events), ElementsAre("IP_Internal WARNED", "MAC_Address WARNED"));
  EXPECT_EQ(harness_.audit_rows(), events);
  EXPECT_EQ(events[0].content_preview, events[1].content_preview);

  // The second sound and notification come within their gates' intervals (no time
  // passes on the gates' clock): one of each. The notification's thread was started
  // before enforcement returned.
  ASSERT_TRUE(harness_.alerts.runner.shown.wait_for_size(1));
  ASSERT_TRUE(harness_.alerts.audio.played.wait_for_size(1));
  EXPECT_EQ(harness_.alerts.runner.shown.items(),
            (std::vector<Notification>{{"⚠️ Quillmark: Security Warning",
                                        "Clipboard contains risky data: IP_Internal"}}));
  EXPECT_EQ(harness_.alerts.audio.played.items(), std::vector<test::Sound>{test::Sound::Long});
}

TEST_F(EnforcementTest, SsnRedaction_WritesTheRewrittenTextAndItsDigest) {
  struct Tag {};
  use_gates_of<ManualClock<Tag>>();
  clipboard_.set_text(kSsnOnly);
  const Lines printed = enforce(scan(kSsnOnly), kSsnOnly);

  EXPECT_EQ(printed, (Lines{"🔍 Detected 1 matches in clipboard!",
                            "🎯 Incident: Rule='SSN_US' Action=Redact", "🛡️ Redacted: SSN_US",
                            "🛡️ ENFORCEMENT: Redacting clipboard content."}));
  EXPECT_EQ(clipboard_.text(), "Call [SSN_US_REDACTED] now");
  EXPECT_EQ(last_digest_, text_digest("Call [SSN_US_REDACTED] now"));
  EXPECT_THAT(rule_names(harness_.events()), ElementsAre("SSN_US REDACTED"));
  ASSERT_TRUE(harness_.alerts.audio.played.wait_for_size(1));
  EXPECT_EQ(harness_.alerts.audio.played.items(), std::vector<test::Sound>{test::Sound::Short});
  EXPECT_TRUE(harness_.alerts.runner.shown.items().empty());
}

TEST_F(EnforcementTest, RuleSetToIgnoreAfterTheScan_ReportedAsRedactedButTheTextStays) {
  clipboard_.set_text(kSsnOnly);
  const auto findings = scan(kSsnOnly);
  harness_.engine->update_rule(35, scanner::Action::Ignore);
  const Lines printed = enforce(findings, kSsnOnly);

  EXPECT_EQ(printed,
            (Lines{"🔍 Detected 1 matches in clipboard!", "🎯 Incident: Rule='SSN_US' Action=Redact",
                   "🛡️ Redacted: SSN_US"}));
  EXPECT_TRUE(clipboard_.writes().empty());
  EXPECT_EQ(last_digest_, text_digest(kSsnOnly));
  EXPECT_THAT(rule_names(harness_.events()), ElementsAre("SSN_US REDACTED"));
}

TEST_F(EnforcementTest, BannedTermOnly_BlocksAndTheNotificationNamesTheTerm) {
  struct Tag {};
  use_gates_of<ManualClock<Tag>>();
  clipboard_.set_text(kBannedTermOnly);
  const Lines printed = enforce(scan(kBannedTermOnly), kBannedTermOnly);

  EXPECT_EQ(printed, (Lines{"🔍 Detected 1 matches in clipboard!",
                            "🎯 Incident: Rule='Banned Term: strictly confidential' Action=Block",
                            "🚫 ENFORCEMENT: Blocking clipboard content."}));
  EXPECT_EQ(clipboard_.text(), "");
  const auto events = harness_.events();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].content_preview, "this is strictly con...");  // a term is not masked
  ASSERT_TRUE(harness_.alerts.runner.shown.wait_for_size(1));
  EXPECT_EQ(harness_.alerts.runner.shown.items().front().body,
            "Blocked sensitive data: Banned Term: strictly confidential");
}

TEST_F(EnforcementTest, FailedWrite_IsIgnoredAndTheDigestIsSetAllTheSame) {
  clipboard_.set_text(kBannedTermOnly);
  clipboard_.fail_writes(true);
  const Lines printed = enforce(scan(kBannedTermOnly), kBannedTermOnly);

  EXPECT_EQ(printed.back(), "🚫 ENFORCEMENT: Blocking clipboard content.");
  EXPECT_EQ(clipboard_.text(), kBannedTermOnly);
  EXPECT_EQ(last_digest_, text_digest(""));
}

TEST_F(EnforcementTest, ClosedReceiver_EventsAreDroppedSilentlyAndTheRestHappens) {
  harness_.close_receiver();
  clipboard_.set_text(kBlockAndRedact);
  const Lines printed = enforce(scan(kBlockAndRedact), kBlockAndRedact);

  EXPECT_EQ(printed.size(), 5u);
  EXPECT_EQ(clipboard_.text(), "");
  EXPECT_THAT(rule_names(harness_.audit_rows()),
              ElementsAre("AWS_Access_Key BLOCKED", "SSN_US REDACTED"));
}

TEST_F(EnforcementTest, FullChannel_EnforcementWaitsAtTheSendUntilAnEventIsTaken) {
  test::MonitorHarness small(0);
  EventSender sender = small.take_sender();
  std::string last_digest;
  auto done = start_held_at_second_send(small, sender, last_digest);
  EXPECT_EQ(done.wait_for(std::chrono::milliseconds{200}), std::future_status::timeout);
  EXPECT_TRUE(clipboard_.writes().empty());

  ASSERT_TRUE(small.wait_for_events(1));  // taking the first event makes room
  done.get();
  EXPECT_EQ(clipboard_.writes(), Lines{""});
  ASSERT_TRUE(small.wait_for_events(2));
  EXPECT_THAT(rule_names(small.events()), ElementsAre("AWS_Access_Key BLOCKED", "SSN_US REDACTED"));
}

TEST_F(EnforcementTest, TextCopiedDuringEnforcement_IsKeptAndOneLineSaysSo) {
  test::MonitorHarness small(0);
  EventSender sender = small.take_sender();
  std::string last_digest;
  const testing::CapturedFd out(STDOUT_FILENO);
  auto done = start_held_at_second_send(small, sender, last_digest);
  clipboard_.set_text("copied meanwhile");
  ASSERT_TRUE(small.wait_for_events(1));
  done.get();

  EXPECT_EQ(clipboard_.text(), "copied meanwhile");
  const Lines printed = enforcement_lines(out.text());
  ASSERT_GE(printed.size(), 2u);
  EXPECT_EQ(Lines(printed.end() - 2, printed.end()),
            (Lines{"🚫 ENFORCEMENT: Blocking clipboard content.",
                   "⚠️ Clipboard changed during the scan: nothing written; the new text is "
                   "scanned next."}));
  // Not the new text's digest, so the next tick scans it.
  EXPECT_EQ(last_digest, text_digest(""));
}

TEST_F(EnforcementTest, PasteWithMatch_WritesTheMatchMarkAndPrintsFormatted) {
  const std::string text = "mail bob@example.com";
  clipboard_.set_text(text);
  const Lines printed = enforce(scan(text), text);

  EXPECT_EQ(printed,
            (Lines{"🔍 Detected 1 matches in clipboard!",
                   "🎯 Incident: Rule='Email_Addr' Action=PasteWithMatch", "📝 Formatted: Email_Addr",
                   "🛡️ ENFORCEMENT: Redacting clipboard content."}));
  EXPECT_EQ(clipboard_.text(), "mail [MATCH: bob@example.com]");
  EXPECT_THAT(rule_names(harness_.events()), ElementsAre("Email_Addr FORMATTED"));
}

TEST(ActionWord, EachActionHasItsAuditWord) {
  using scanner::Action;
  EXPECT_EQ(action_word(Action::Warn), "WARNED");
  EXPECT_EQ(action_word(Action::Block), "BLOCKED");
  EXPECT_EQ(action_word(Action::Redact), "REDACTED");
  EXPECT_EQ(action_word(Action::PasteWithMatch), "FORMATTED");
}

}  // namespace
}  // namespace qm::monitor
