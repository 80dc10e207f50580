// The rule table's edge cases: which rules a text matches and where.

#include <gtest/gtest.h>

#include <random>
#include <string>

#include "built_engine.h"

namespace qm::scanner {
namespace {

using testing::built_engine;
using testing::rule_matches;
using testing::rule_spans;

std::string repeat(std::string_view piece, std::size_t times) {
  std::string out;
  for (std::size_t i = 0; i < times; ++i) out += piece;
  return out;
}

enum Rules : std::size_t {
  kCard = 0,
  kIban = 1,
  kSwift = 2,
  kBtc = 3,
  kSol = 5,
  kLtc = 9,
  kMnemonic = 12,
  kAwsSecret = 14,
  kBearer = 34,
  kSsn = 35,
  kSin = 37,
  kEmail = 38,
  kPhone = 39,
  kDb = 44,
  kUrl = 45,
  kJwt = 47,
};

const std::string kKey40 = "wJalrXUtnFEMI/K7MDENG/bPxRfiCYEXAMPLEKEY";

struct MatchCase {
  std::string text;
  std::vector<std::size_t> rules;  // exactly the rules that match
};

TEST(RuleSemantics, OverlappingRulesMatchTogether) {
  const std::string twelve =
      "abandon ability able about above absent absorb abstract absurd abuse access accident";
  const std::string eleven = "abandon ability able about above absent absorb abstract absurd abuse";
  const std::vector<MatchCase> cases = {
      {repeat("x", 40), {kSol}},
      {"1A1zP1eP5QGefi2DMPTfTL5SLmv7DivfNa", {kBtc, kSol}},
      {"3J98t1WpEZ73CNmQviecrnyiWrnqRhWNLy", {kBtc, kSol, kLtc}},
      {"123456789", {kSsn, kSin}},
      {"123-45-6789", {kSsn}},
      {"123 456 789", {kSin}},
      {"ABCDEFGH", {kSwift}},
      {"abcdefgh", {}},
      {twelve, {kMnemonic}},
      {eleven, {}},
      {"authorization: bearer abc.def", {kBearer}},
      {"AUTHORIZATION: BEARER xyz", {kBearer}},
      // the flag follows the first "\b", so the key word matches in capitals too
      {"AWS_SECRET_ACCESS_KEY = " + kKey40, {kAwsSecret}},
      {"aws_secret_access_key:" + kKey40, {kAwsSecret}},
      {"aws_secret_access_key:" + kKey40 + "x", {}},
      {"DE89370400440532013000", {}},
      {"redis://x:" + repeat("a", 100) + "@l", {kDb}},
      {"", {}},
      {"plain prose without anything to find.", {}},
  };
  for (const MatchCase& c : cases) {
    EXPECT_EQ(built_engine().matching_rules(c.text), c.rules) << c.text;
  }
}

struct SpanCase {
  std::size_t rule;
  std::string text;
  std::vector<std::string> spans;
};

TEST(RuleSemantics, SuccessiveMatchesAreLeftmostFirstAndGreedy) {
  const std::string jwt = "eyJhbGciOiJIUzI1NiJ9.eyJzdWIiOiIxIn0.c2ln";
  const std::vector<SpanCase> cases = {
      // the short tail stays outside, the last group's trailing space is inside
      {kIban, "DE89 3704 0044 0532 0130 00", {"DE89 3704 0044 0532 0130 "}},
      {kSsn, "ab 123-45-6789 cd 987-65-4321", {"123-45-6789", "987-65-4321"}},
      {kPhone, "call 212-555-0198 now", {"212-555-0198"}},
      {kEmail, "a.b@c.io, x@y.example.org", {"a.b@c.io", "x@y.example.org"}},
      {kUrl,
       "see http://foo.local/x and http://bar.local!",
       {"http://foo.local/x and http://bar.local"}},
      {kUrl, "http://localhost.local", {"http://localhost"}},
      {kUrl, "HTTPS://127.0.0.1:8080", {"HTTPS://127.0.0.1"}},
      {kDb,
       "postgres://u:p@db.corp/x and mysql://a:b@c",
       {"postgres://u:p@db.corp", "mysql://a:b@c"}},
      {kBearer, "Authorization: Bearer " + jwt + "==", {"Authorization: Bearer " + jwt + "=="}},
      {kJwt, "token " + jwt + " end", {jwt}},
      {kCard,
       "4111 1111 1111 1111 and 4111111111111111",
       {"4111 1111 1111 1111", "4111111111111111"}},
  };
  for (const SpanCase& c : cases) {
    EXPECT_EQ(rule_spans(c.rule, c.text), c.spans) << c.text;
  }
}

// The set test must never miss a rule that the rule's own pattern finds.
TEST(RuleSemantics, SetTestAgreesWithEachRulesPattern) {
  const std::string_view pieces[] = {"4111111111111111",
                                     "123-45-6789",
                                     "DE89 3704 0044 0532 0130 00",
                                     "ABCDEFGH",
                                     " ",
                                     "\n",
                                     "x@y.io",
                                     "http://a.local",
                                     "redis://u:p@h",
                                     "eyJa.eyJb.c",
                                     "AKIAABCDEFGHIJKLMNOP",
                                     "é",
                                     "٣",
                                     "\u00a0",
                                     "-",
                                     "_",
                                     "abandon ",
                                     "0x",
                                     "52908400098527886E0F7030069857D2E4169EE",
                                     "1A1zP1eP5QGefi2DMPTfTL5SLmv7DivfNa",
                                     "AB123456",
                                     "10.0.0.1",
                                     "aa:bb:cc:dd:ee:ff",
                                     "dob: 01/02/1990",
                                     "/etc/passwd",
                                     "-----BEGIN RSA PRIVATE KEY-----",
                                     "(212) 555-0198"};
  std::mt19937 random(1217);
  for (int round = 0; round < 300; ++round) {
    std::string text;
    const int count = 1 + static_cast<int>(random() % 10);
    for (int i = 0; i < count; ++i) text += pieces[random() % std::size(pieces)];
    std::vector<std::size_t> expected;
    for (std::size_t rule = 0; rule < built_engine().rule_count(); ++rule) {
      if (built_engine().rule_regex(rule).find(text, 0).match) expected.push_back(rule);
    }
    EXPECT_EQ(built_engine().matching_rules(text), expected) << text;
  }
}

}  // namespace
}  // namespace qm::scanner
