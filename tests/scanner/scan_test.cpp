#include "scanner/scan.h"

#include <gtest/gtest.h>

#include "scanner/default_rules.h"

namespace qm::scanner {
namespace {

std::unique_ptr<Engine> fresh_engine() {
  auto built = build_engine(default_rules());
  if (!built) ADD_FAILURE() << built.error().cause;
  return built ? std::move(*built) : nullptr;
}

ScanMatch finding(std::uint64_t index, std::uint8_t severity, std::uint8_t risk) {
  return ScanMatch{"r" + std::to_string(index), index, Action::Warn, severity, risk};
}

std::vector<std::uint64_t> indices(const std::vector<ScanMatch>& matches) {
  std::vector<std::uint64_t> out;
  for (const ScanMatch& m : matches) out.push_back(m.rule_index);
  return out;
}

TEST(SortMatches, SeverityThenRiskThenMadeOrder) {
  std::vector<ScanMatch> matches = {finding(0, 2, 95),  finding(1, 5, 90), finding(2, 4, 95),
                                    finding(3, 5, 100), finding(4, 5, 90), finding(5, 3, 20),
                                    finding(6, 4, 95)};
  sort_matches(matches);
  EXPECT_EQ(indices(matches), (std::vector<std::uint64_t>{3, 1, 4, 2, 6, 5, 0}));
}

struct ScanCase {
  const char* what;
  std::string text;
  std::vector<std::uint64_t> indices;
  std::string printed;
};

TEST(Scan, FindingsInOrderWithTheTermLast) {
  const auto engine = fresh_engine();
  const std::vector<ScanCase> cases = {
      {"nothing", "plain words only", {}, ""},
      {"empty", "", {}, ""},
      {"Block before Warn", "host 10.1.2.3 key AKIAABCDEFGHIJKLMNOP", {13, 42}, ""},
      {"equal severity: higher risk first",
       "DE89 3704 0044 0532 0130 00 and 123-45-6789",
       {35, 1},
       ""},
      {"a rule matching three times counts once", "123-45-6789 223-45-6789 323-45-6789", {35}, ""},
      {"rules, then the term",
       "phishing 123-45-6789",
       {35, 9220},
       "⚡ Tier 2 (Aho-Corasick) match: 'phi'\n"},
      {"the term ending first",
       "strictly confidential",
       {9005},
       "⚡ Tier 2 (Aho-Corasick) match: 'strictly confidential'\n"},
      {"a term listed twice",
       "private key",
       {9050},
       "⚡ Tier 2 (Aho-Corasick) match: 'private key'\n"},
      {"two terms give one finding",
       "a bomb and a merger",
       {9255},
       "⚡ Tier 2 (Aho-Corasick) match: 'bomb'\n"},
      {"upper-case terms are no terms", "CONFIDENTIAL PRIVATE KEY", {}, ""},
      {"ill-formed UTF-8 is scanned as repaired",
       "\xff"
       "123-45-6789\xc3",
       {35},
       ""},
  };
  for (const ScanCase& c : cases) {
    ::testing::internal::CaptureStdout();
    const std::vector<ScanMatch> found = scan(*engine, c.text);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), c.printed) << c.what;
    EXPECT_EQ(indices(found), c.indices) << c.what;
  }
}

TEST(Scan, FindingFieldsByOrigin) {
  const auto engine = fresh_engine();
  const std::vector<ScanMatch> found = scan(*engine, "phishing 212-555-0198", TermLine::Quiet);
  const std::vector<ScanMatch> expected = {
      {"Phone_US", 39, Action::PasteWithMatch, 3, 20},
      {"Banned Term: phi", 9220, Action::Block, 5, 100},
  };
  EXPECT_EQ(found, expected);
}

TEST(Scan, QuietLeavesOutTheTermLine) {
  const auto engine = fresh_engine();
  ::testing::internal::CaptureStdout();
  EXPECT_EQ(scan(*engine, "phishing", TermLine::Quiet).size(), 1u);
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
}

TEST(Scan, IgnoredRuleYieldsNoFindingUntilSetBack) {
  const auto engine = fresh_engine();
  ::testing::internal::CaptureStdout();
  engine->update_rule(35, Action::Ignore);
  EXPECT_TRUE(scan(*engine, "id 123-45-6789").empty());
  EXPECT_EQ(engine->matching_rules("id 123-45-6789"), std::vector<std::size_t>{35});
  engine->update_rule(35, Action::Warn);
  ::testing::internal::GetCapturedStdout();
  const std::vector<ScanMatch> found = scan(*engine, "id 123-45-6789");
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0].action, Action::Warn);
  EXPECT_EQ(found[0].severity, 2);
}

}  // namespace
}  // namespace qm::scanner
