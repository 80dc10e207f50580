// The rewrites that keep matching linear ("(*SKIP)" after runs, remembered line runs) must
// not change any match: compared with the plain translation on random texts, and the
// hostile shapes must give their exact answers.

#include <gtest/gtest.h>

#include <random>
#include <string>

#include "built_engine.h"
#include "scanner/default_rules.h"
#include "scanner/match_spans.h"
#include "scanner/pattern_translator.h"

namespace qm::scanner {
namespace {

using testing::built_engine;

// Translates the pattern with the linear-time rewrites on or off and compiles the result,
// recording a test failure if either step fails.
ExactRegex compile(std::string_view pattern, bool linear_time) {
  auto translated = translate_pattern(pattern, TranslateOptions{linear_time});
  EXPECT_TRUE(translated);
  auto regex = ExactRegex::compile(*translated);
  EXPECT_TRUE(regex) << regex.error();
  return std::move(*regex);
}

struct RewriteCase {
  std::size_t rule;
  std::vector<std::string_view> pieces;  // random texts are made of these
};

// Each case pairs a rule index with pieces from which texts close to that rule's pattern are
// drawn, so near-misses and real matches both occur.
TEST(LinearRewrite, MatchesEqualThePlainTranslation) {
  const std::vector<RewriteCase> cases = {
      {38, {"a", "b", ".", "@", "-", "_", "%", "+", " ", "x.io", "é", "\n"}},
      {44, {"redis://", "mysql://", "u", ":", "@", "h", ".", "-", " ", "\n", "REDIS://", "_"}},
      {45,
       {"http://", "https://", "localhost", "127.0.0.1", ".local", ".internal", ".corp", "x", " ",
        "\n", ".", "HTTP://"}},
      {47, {"eyJ", "a", ".", "-", "_", " ", "é", "eyJa."}},
  };
  std::mt19937 random(47);
  for (const RewriteCase& c : cases) {
    const std::string_view pattern = DEFAULT_RULES[c.rule].pattern;
    const ExactRegex linear = compile(pattern, true);
    const ExactRegex plain = compile(pattern, false);
    // For each rule, 3000 texts of up to 23 pieces. Every match span must be the same under both
    // compilations, not merely whether a match exists.
    for (int round = 0; round < 3000; ++round) {
      std::string text;
      const int count = static_cast<int>(random() % 24);
      for (int i = 0; i < count; ++i) text += c.pieces[random() % c.pieces.size()];
      ASSERT_EQ(all_matches(linear, text), all_matches(plain, text))
          << "rule " << c.rule << ": " << text;
    }
  }
}

// Repeats piece and then truncates, so the result is exactly bytes long even when piece does not
// divide it; "abc" at 7 bytes gives "abcabca".
std::string repeat(std::string_view piece, std::size_t bytes) {
  std::string out;
  while (out.size() < bytes) out += piece;
  out.resize(bytes);
  return out;
}

struct HostileCase {
  const char* what;
  std::string text;
  std::vector<std::size_t> rules;
};

// Each of these takes quadratic time without the rewrites (minutes at this size).
TEST(LinearRewrite, HostileShapesGiveTheirExactAnswers) {
  constexpr std::size_t kSize = 1 << 20;
  const std::vector<HostileCase> cases = {
      {"http:// without a suffix", repeat("http://", kSize), {}},
      {"http:// runs with one loopback at the end",
       repeat("http://", kSize) + " http://localhost",
       {45}},
      {"alternating misses and loopback hosts", repeat("http://a http://localhost ", kSize), {45}},
      {"dotted words without @", repeat("a.", kSize), {}},
      {"connection strings without @", repeat("redis://x:", kSize), {}},
      {"web-token openings without dots", repeat("-eyJ", kSize), {}},
      {"PEM opening and capitals", "-----BEGIN " + repeat("AB ", kSize), {}},
      {"short words", repeat("abc ", kSize), {12}},
      {"long digit run", repeat("7", kSize), {}},
      {"long base58 run", repeat("x", kSize), {}},
  };
  // The expected list is every matching rule index in the text: empty for most shapes, {45} where
  // a loopback host appears, and {12} for short words.
  for (const HostileCase& c : cases) {
    EXPECT_EQ(built_engine().matching_rules(c.text), c.rules) << c.what;
  }
  // Successive matches stay linear too.
  EXPECT_EQ(all_matches(built_engine().rule_regex(45), repeat("http://a http://localhost ", kSize))
                .size(),
            kSize / 26);
}

}  // namespace
}  // namespace qm::scanner
