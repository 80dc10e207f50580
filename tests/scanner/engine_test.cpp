/*
 * Tests the Engine's rule table. They cover how the table is built from a Rule list, how
 * update_rule changes one action, prints a line and raises rescan_requested, and how the table
 * holds up under concurrent readers. Each test builds its own engine, so flags and actions it
 * changes never reach the process-wide built_engine. Patterns that fail to compile stop the build
 * with a message and a cause naming the rule's index.
 */
#include "scanner/engine.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "built_engine.h"
#include "scanner/default_rules.h"

namespace qm::scanner {
namespace {

// Unlike built_engine, a failed build here only fails the current test and returns null.
std::unique_ptr<Engine> fresh_engine() {
  auto built = build_engine(default_rules());
  if (!built) ADD_FAILURE() << built.error().message << ": " << built.error().cause;
  return built ? std::move(*built) : nullptr;
}

TEST(Engine, StartsWithTheTableAndBothFlagsDown) {
  const auto engine = fresh_engine();
  ASSERT_TRUE(engine);
  // The default table has 48 rules, indices 0 to 47, so later tests use 47 as the last valid index
  // and 48 as the first one past it.
  EXPECT_EQ(engine->rule_count(), 48u);
  EXPECT_EQ(engine->get_rules(), default_rules());
  EXPECT_FALSE(engine->rescan_requested.load());
  EXPECT_FALSE(engine->ai_enabled.load());
  EXPECT_EQ(engine->intent_model(), nullptr);
}

TEST(Engine, UpdateRuleChangesOnlyTheActionRaisesTheFlagAndPrints) {
  const auto engine = fresh_engine();
  ::testing::internal::CaptureStdout();
  // update_rule prints to stdout. Capturing it keeps the line out of the test log and lets its
  // exact text be checked.
  engine->update_rule(0, Action::Warn);
  EXPECT_EQ(::testing::internal::GetCapturedStdout(),
            "🔄 Rule 'Credit_Card_Global' (idx 0) updated to Warn\n");
  std::vector<Rule> expected = default_rules();
  expected[0].action = Action::Warn;
  EXPECT_EQ(engine->get_rules(), expected);
  // exchange(false) both checks the flag and lowers it, as a consumer taking a rescan would.
  EXPECT_TRUE(engine->rescan_requested.exchange(false, std::memory_order_acq_rel));
}

TEST(Engine, UpdateRuleWithTheSameActionStillRaisesAndPrints) {
  const auto engine = fresh_engine();
  ::testing::internal::CaptureStdout();
  engine->update_rule(47, Action::Redact);
  EXPECT_EQ(::testing::internal::GetCapturedStdout(),
            "🔄 Rule 'JWT_Generic' (idx 47) updated to Redact\n");
  EXPECT_TRUE(engine->rescan_requested.load());
}

TEST(Engine, UpdateRulePastTheEndChangesNothing) {
  const auto engine = fresh_engine();
  // Indices at the rule count, far past it and at UINT64_MAX must print nothing and leave both the
  // table and the flag untouched.
  for (const std::uint64_t index : {std::uint64_t{48}, std::uint64_t{9000}, UINT64_MAX}) {
    ::testing::internal::CaptureStdout();
    engine->update_rule(index, Action::Ignore);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
  }
  EXPECT_EQ(engine->get_rules(), default_rules());
  EXPECT_FALSE(engine->rescan_requested.load());
}

TEST(Engine, TwoChangesBeforeTheTakeAreOneRescan) {
  const auto engine = fresh_engine();
  ::testing::internal::CaptureStdout();
  engine->update_rule(5, Action::Ignore);
  engine->update_rule(6, Action::Warn);
  ::testing::internal::GetCapturedStdout();
  // Both updates raise the same flag, and the first take clears it, so the second take finds it
  // down: the two changes yield one rescan.
  EXPECT_TRUE(engine->rescan_requested.exchange(false, std::memory_order_acq_rel));
  EXPECT_FALSE(engine->rescan_requested.exchange(false, std::memory_order_acq_rel));
}

TEST(Engine, AnyRuleListIsAccepted) {
  std::vector<Rule> rules = {{"Digits", R"(\b\d{3}\b)", Action::Warn, 10},
                             {"Word", "(?i)secret", Action::Block, 20}};
  auto engine = build_engine(rules);
  ASSERT_TRUE(engine) << engine.error().cause;
  EXPECT_EQ((*engine)->rule_count(), 2u);
  // "SECRET" meets the case-insensitive rule 1 and "123" meets the word-bounded three-digit rule
  // 0, so the indices come back as 0 then 1.
  EXPECT_EQ((*engine)->matching_rules("a SECRET 123"), (std::vector<std::size_t>{0, 1}));
  // "1234" holds no three-digit run with a word boundary on both sides, so no rule matches.
  EXPECT_EQ((*engine)->matching_rules("1234"), std::vector<std::size_t>{});
}

struct BadPatternCase {
  std::string pattern;
  std::string message;
  std::string cause;
};

TEST(Engine, BadPatternsStopTheBuildWithTheirMessage) {
  const std::vector<BadPatternCase> cases = {
      {"(", "FATAL: Invalid Regex", "pattern 3: unclosed group at offset 0"},
      {"a{2,1}", "FATAL: Invalid Regex", "pattern 3: invalid repetition count at offset 1"},
      {"[z-a]", "FATAL: Invalid Regex", "pattern 3: invalid range in character class at offset 2"},
      {"x(?<=a)", "FATAL: Invalid Regex", "pattern 3: unsupported group syntax at offset 1"},
      // Accepted by the pattern set, too deeply nested for the rule's own compiled pattern.
      {std::string(300, '(') + "a" + std::string(300, ')'), "Invalid Regex",
       "pattern 3: parentheses are too deeply nested"},
  };
  for (const BadPatternCase& c : cases) {
    const std::vector<Rule> table = default_rules();
    // The edited rule sits at index 3 of a four-rule list, so every cause begins with "pattern 3".
    // Only that leading part of the cause is compared, so whatever follows it may vary.
    std::vector<Rule> rules = {table[25], table[26], table[29], table[3]};
    rules[3].pattern = c.pattern;
    const auto engine = build_engine(rules);
    ASSERT_FALSE(engine) << c.pattern;
    EXPECT_EQ(engine.error().message, c.message) << c.pattern;
    EXPECT_EQ(engine.error().cause.substr(0, c.cause.size()), c.cause) << c.pattern;
  }
}

// Readers take snapshots and scan while the writer changes actions; every snapshot must be
// whole and consistent. Run once under ThreadSanitizer as well.
TEST(Engine, ConcurrentReadersSeeWholeRuleLists) {
  const auto engine = fresh_engine();
  const std::vector<Rule> table = default_rules();
  std::atomic<bool> done{false};
  std::atomic<int> broken{0};
  std::vector<std::thread> readers;
  for (int r = 0; r < 3; ++r) {
    readers.emplace_back([&] {
      while (!done.load(std::memory_order_acquire)) {
        // get_rules returns a list by value. Each reader checks names, patterns and scores against
        // the table, but not actions, which the writer keeps changing.
        const std::vector<Rule> copy = engine->get_rules();
        bool whole = copy.size() == table.size();
        for (std::size_t i = 0; whole && i < copy.size(); ++i) {
          whole = copy[i].name == table[i].name && copy[i].pattern == table[i].pattern &&
                  copy[i].risk_score == table[i].risk_score;
        }
        // with_rules hands the list to the callback; index 39 must still be Phone_US.
        whole = whole && engine->with_rules([](const std::vector<Rule>& rules) {
          return rules.size() == 48 && rules[39].name == "Phone_US";
        });
        // The phone number must match exactly one rule whatever actions are set at the moment, so
        // matching must not depend on the action.
        whole = whole && engine->matching_rules("call 212-555-0198 now").size() == 1;
        if (!whole) broken.fetch_add(1);
      }
    });
  }
  ::testing::internal::CaptureStdout();
  for (int round = 0; round < 500; ++round) {
    // Round r sets rule r % 48 to Ignore on even rounds and Warn on odd ones, so over 500 rounds
    // every rule is changed about ten times while ai_enabled toggles alongside.
    engine->update_rule(static_cast<std::uint64_t>(round % 48),
                        round % 2 == 0 ? Action::Ignore : Action::Warn);
    engine->ai_enabled.store(round % 2 == 0, std::memory_order_release);
  }
  done.store(true, std::memory_order_release);
  for (std::thread& t : readers) t.join();
  ::testing::internal::GetCapturedStdout();
  EXPECT_EQ(broken.load(), 0);
  // No reader takes the flag, so once the first update has raised it, it stays up.
  EXPECT_TRUE(engine->rescan_requested.load(std::memory_order_acquire));
}

}  // namespace
}  // namespace qm::scanner
