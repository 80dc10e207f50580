#include "scanner/rewrite.h"

#include <gtest/gtest.h>

#include "scanner/default_rules.h"
#include "scanner/scan.h"

namespace qm::scanner {
namespace {

std::unique_ptr<Engine> engine_of(std::vector<Rule> rules) {
  auto built = build_engine(std::move(rules));
  if (!built) ADD_FAILURE() << built.error().cause;
  return built ? std::move(*built) : nullptr;
}

ScanMatch rule_finding(const Engine& engine, std::uint64_t index) {
  const Rule rule = engine.get_rules()[index];
  return ScanMatch{rule.name, index, rule.action, *severity(rule.action), rule.risk_score};
}

std::string repeat(std::string_view piece, int times) {
  std::string out;
  for (int i = 0; i < times; ++i) out += piece;
  return out;
}

const std::string kJwt = "eyJhbGciOiJIUzI1NiJ9.eyJzdWIiOiIxIn0.c2ln";

TEST(ApplyAction, ReplacesEveryMatchByTheRulesCurrentAction) {
  const auto engine = engine_of(default_rules());
  const ScanMatch ssn = rule_finding(*engine, 35);
  const ScanMatch phone = rule_finding(*engine, 39);
  EXPECT_EQ(apply_action(*engine, "ab 123-45-6789 cd", ssn), "ab [SSN_US_REDACTED] cd");
  EXPECT_EQ(apply_action(*engine, "123-45-6789 and 123-45-6789", ssn),
            "[SSN_US_REDACTED] and [SSN_US_REDACTED]");
  EXPECT_EQ(apply_action(*engine, "call 212-555-0198 now", phone),
            "call [MATCH: 212-555-0198] now");
  EXPECT_EQ(apply_action(*engine, "no numbers", ssn), "no numbers");
  EXPECT_EQ(apply_action(*engine, "[SSN_US_REDACTED] cd", ssn), "[SSN_US_REDACTED] cd");
  EXPECT_EQ(
      apply_action(*engine, "phishing", ScanMatch{"Banned Term: phi", 9220, Action::Block, 5, 100}),
      "phishing");
}

TEST(ApplyAction, FollowsARuleChangedAfterTheScan) {
  const auto engine = engine_of(default_rules());
  const ScanMatch ssn = rule_finding(*engine, 35);
  const std::vector<std::pair<Action, std::string>> cases = {
      {Action::Warn, "ab 123-45-6789"},
      {Action::Block, "ab 123-45-6789"},
      {Action::Ignore, "ab 123-45-6789"},
      {Action::PasteWithMatch, "ab [MATCH: 123-45-6789]"},
  };
  ::testing::internal::CaptureStdout();
  for (const auto& [action, expected] : cases) {
    engine->update_rule(35, action);
    EXPECT_EQ(apply_action(*engine, "ab 123-45-6789", ssn), expected);
  }
  ::testing::internal::GetCapturedStdout();
}

TEST(ApplyAction, MarksAreInsertedLiterally) {
  const auto engine = engine_of({{"Cash$1", R"(\$\d+)", Action::PasteWithMatch, 10},
                                 {"Dollar$0", R"(\$\d+)", Action::Redact, 10}});
  EXPECT_EQ(apply_action(*engine, "pay $100 now", rule_finding(*engine, 0)),
            "pay [MATCH: $100] now");
  EXPECT_EQ(apply_action(*engine, "pay $100 now", rule_finding(*engine, 1)),
            "pay [Dollar$0_REDACTED] now");
}

struct PreviewCase {
  const char* what;
  std::string text;
  std::vector<std::uint64_t> rules;  // rule findings, in list order
  std::string preview;
};

TEST(MakePreview, MasksRegionsAndKeepsTwentyCharacters) {
  const auto engine = engine_of(default_rules());
  const std::vector<PreviewCase> cases = {
      {"a redaction mark fills the preview", "ab 123-45-6789 cd", {35}, "ab [SSN_US_REDACTED]..."},
      {"short text", "abcde", {}, "abcde..."},
      {"exactly twenty characters", "abcdefghijklmnopqrst", {}, "abcdefghijklmnopqrst..."},
      {"characters, not bytes: 83 bytes", repeat("😀", 25), {}, repeat("😀", 20) + "..."},
      {"a span inside another is one region",
       "Authorization: Bearer " + kJwt,
       {34, 47},
       "[Bearer_Header_REDAC..."},
      {"the first finding in the list names the region",
       "Authorization: Bearer " + kJwt,
       {47, 34},
       "[JWT_Generic_REDACTE..."},
      {"Warn spans are masked too", "net 10.1.2.3", {42}, "net [IP_Internal_RED..."},
      {"banned terms stay readable", "phishing is a term here", {}, "phishing is a term h..."},
  };
  for (const PreviewCase& c : cases) {
    std::vector<ScanMatch> findings;
    for (const std::uint64_t rule : c.rules) findings.push_back(rule_finding(*engine, rule));
    findings.push_back(ScanMatch{"Banned Term: phi", 9220, Action::Block, 5, 100});
    EXPECT_EQ(make_preview(*engine, c.text, findings), c.preview) << c.what;
  }
}

TEST(MakePreview, ChainsMergeAndTouchingSpansStaySeparate) {
  const auto engine = engine_of({{"A", "abc", Action::Warn, 1},
                                 {"B", "cde", Action::Warn, 1},
                                 {"C", "efg", Action::Warn, 1},
                                 {"D", "gh", Action::Warn, 1}});
  const auto findings = [&](std::vector<std::uint64_t> rules) {
    std::vector<ScanMatch> out;
    for (const std::uint64_t r : rules) out.push_back(rule_finding(*engine, r));
    return out;
  };
  EXPECT_EQ(make_preview(*engine, "xabcdefgx", findings({2, 0, 1})), "x[C_REDACTED]x...");
  EXPECT_EQ(make_preview(*engine, "abcgh", findings({0, 3})), "[A_REDACTED][D_REDAC...");
}

TEST(MakePreview, IsTheSameForEveryFindingOfOneScan) {
  const auto engine = engine_of(default_rules());
  const std::string text = "phishing 123-45-6789 at 10.0.0.7";
  ::testing::internal::CaptureStdout();
  const std::vector<ScanMatch> findings = scan(*engine, text);
  ::testing::internal::GetCapturedStdout();
  EXPECT_EQ(make_preview(*engine, text, findings), "phishing [SSN_US_RED...");
}

}  // namespace
}  // namespace qm::scanner
