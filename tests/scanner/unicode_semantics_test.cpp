// Unicode corners of the rule dialect: word characters beside "\b", white space for "\s",
// decimal digits for "\d", simple case folding under "(?i)", and line feeds under ".".

#include <gtest/gtest.h>

#include <string>

#include "built_engine.h"
#include "scanner/exact_regex.h"
#include "scanner/pattern_translator.h"

namespace qm::scanner {
namespace {

using testing::rule_matches;

struct RuleCase {
  const char* what;
  std::size_t rule;
  std::string text;
  bool matches;
};

const std::string kCard = "4111111111111111";
const std::string kKey40 = "wJalrXUtnFEMI/K7MDENG/bPxRfiCYEXAMPLEKEY";

TEST(UnicodeSemantics, RuleTableCorners) {
  const std::vector<RuleCase> cases = {
      {"letter before \\b", 0, "é" + kCard, false},
      {"letter after \\b", 0, kCard + "é", false},
      {"space around \\b", 0, "é " + kCard + " é", true},
      {"Arabic-Indic digit is a word character", 0, "\u0663" + kCard, false},
      {"4-byte digit is a word character", 0, "\U0001D7CE" + kCard, false},
      {"combining mark is a word character", 0, kCard + "\u0301", false},
      {"zero width joiner is a word character", 0, kCard + "\u200D", false},
      {"connector punctuation is a word character", 0, "\u203F" + kCard, false},
      {"emoji is not a word character", 0, "😀" + kCard + "😀", true},
      {"CJK ideograph is a word character", 0, "\u4E2D" + kCard, false},
      {"no-break space is white space", 35, "123\u00A045\u00A06789", true},
      {"em space is white space", 37, "123\u2003456\u2003789", true},
      {"ideographic space is white space", 35, "123\u300045\u30006789", true},
      {"next line is white space", 35, "123\u008545\u00856789", true},
      {"zero width space is not white space", 35, "123\u200B45\u200B6789", false},
      {"Mongolian vowel separator is not white space", 35, "123\u180E45\u180E6789", false},
      {"\\d takes Arabic-Indic digits", 0,
       "4\u0660\u0660\u0660 \u0660\u0660\u0660\u0660 "
       "\u0660\u0660\u0660\u0660 \u0660\u0660\u0660\u0660",
       true},
      {"\\d takes fullwidth digits", 0, "35\uFF11\uFF12\uFF13" + std::string("12345678901"), true},
      {"[0-9] takes only ASCII digits", 35, "\u0661\u0662\u0663-45-6789", false},
      {"\\s between seed words", 12,
       "abandon\u00A0ability\u00A0able\u00A0about\u00A0above\u00A0absent\u00A0absorb\u00A0"
       "abstract\u00A0absurd\u00A0abuse\u00A0access\u00A0accident",
       true},
      {"(?i) folds long s onto s", 14, "aws_\u017Fecret_access_key=" + kKey40, true},
      {"(?i) folds Kelvin sign onto k", 14, "aws_secret_access_\u212Aey=" + kKey40, true},
      {"(?i) Kelvin sign inside a class range", 44, "redis://\u212A:pw@host", true},
      {"(?i) long s in the scheme", 45, "HTTP\u017F://localhost", true},
      {"(?i) dotless i is not i", 34, "Author\u0131zation: Bearer x", false},
      {"(?i) dotted capital I is not i", 34, "Author\u0130zation: Bearer x", false},
      {"case-sensitive rule keeps its case", 2, "abcdefgh", false},
      {". excludes the line feed", 45, "http://foo\n.local", false},
      {". takes a carriage return", 45, "http://foo\r.local", true},
      {". takes 4-byte characters", 45, "http://😀😀.corp", true},
      {"[^@] takes a line feed", 44, "mysql://u:p\nq@h", true},
  };
  for (const RuleCase& c : cases) {
    EXPECT_EQ(rule_matches(c.rule, c.text), c.matches) << c.what;
  }
}

struct PatternCase {
  const char* pattern;
  std::string text;
  bool matches;
};

TEST(UnicodeSemantics, CaseFoldingOfLiteralsAndClasses) {
  const std::vector<PatternCase> cases = {
      {"(?i)k", "\u212A", true},      {"(?i)K", "\u212A", true},
      {"(?i)\u212A", "k", true},      {"(?i)s", "\u017F", true},
      {"(?i)[a-z]", "\u212A", true},  {"(?i)[a-z]", "\u017F", true},
      {"[a-z]", "\u212A", false},     {"(?i)\u00E9", "\u00C9", true},
      {"(?i)\u00DF", "\u1E9E", true}, {"(?i)\u03C3", "\u03C2", true},
      {"(?i)i", "\u0130", false},     {"(?i)i", "\u0131", false},
      {"(?i)[^k]", "\u212A", false},  {"a(?:(?i)b)c", "aBc", true},
      {"a(?:(?i)b)c", "abC", false},
  };
  for (const PatternCase& c : cases) {
    const auto translated = translate_pattern(c.pattern);
    ASSERT_TRUE(translated) << c.pattern;
    const auto regex = ExactRegex::compile(*translated);
    ASSERT_TRUE(regex) << c.pattern;
    EXPECT_EQ(regex->find(c.text, 0).match.has_value(), c.matches) << c.pattern;
  }
}

}  // namespace
}  // namespace qm::scanner
