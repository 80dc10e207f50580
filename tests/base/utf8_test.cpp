#include "base/utf8.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace qm::utf8 {
namespace {

using namespace std::string_literals;

std::string replacements(std::size_t count) {
  std::string out;
  for (std::size_t i = 0; i < count; ++i) out.append(kReplacement);
  return out;
}

// Each case: bytes from outside, their repaired form and their number of characters once
// repaired. Every operation of the module must agree with that one answer.
TEST(Utf8, EveryOperationAgreesOnTheRepairedForm) {
  const std::string r = replacements(1);
  struct Case {
    std::string bytes;
    std::string repaired;
    std::size_t characters;
  };
  const std::vector<Case> cases = {
      {"", "", 0},
      {"plain ascii", "plain ascii", 11},
      {"a\0b"s, "a\0b"s, 3},  // NUL bytes stay
      {"h\xC3\xA9llo \xF0\x9F\x98\x80 \xE4\xB8\xAD", "h\xC3\xA9llo \xF0\x9F\x98\x80 \xE4\xB8\xAD",
       9},
      {"\xF4\x8F\xBF\xBF", "\xF4\x8F\xBF\xBF", 1},  // U+10FFFF, the last scalar value
      {"\xED\x9F\xBF", "\xED\x9F\xBF", 1},          // U+D7FF, just below the surrogates
      {"\xEF\xBF\xBD", "\xEF\xBF\xBD", 1},          // U+FFFD itself
      {"\x80", r, 1},                               // a lone continuation byte
      {"\x80\x80", r + r, 2},
      {"a\xFF"
       "b",
       "a" + r + "b", 3},                      // never a lead byte
      {"\xC0\xAF", r + r, 2},                  // overlong two-byte form
      {"\xC0\x80", r + r, 2},                  // overlong NUL
      {"\xE0\x80\xAF", r + r + r, 3},          // overlong three-byte form
      {"\xED\xA0\x80", r + r + r, 3},          // surrogate U+D800
      {"\xF4\x90\x80\x80", r + r + r + r, 4},  // past U+10FFFF
      {"\xE2\x82", r, 1},                      // truncated at the end
      {"\xC3", r, 1},
      {"\xEF\xBF", r, 1},
      {"\xF0\x9F\x98", r, 1},
      {"\xE4\xB8x", r + "x", 2},                        // truncated in the middle
      {"\xE4\xB8\xE4\xB8\xAD", r + "\xE4\xB8\xAD", 2},  // truncated, then whole
      {"\xF0\x9F\x98\xF0\x9F\x98\x80", r + "\xF0\x9F\x98\x80", 2},
      // The Unicode standard's examples of U+FFFD for maximal subparts (chapter 3,
      // tables 3-8 to 3-12).
      {"\x61\xF1\x80\x80\xE1\x80\xC2\x62\x80\x63\x80\xBF\x64",
       "a" + replacements(3) + "b" + r + "c" + r + r + "d", 10},
      {"\xC0\xAF\xE0\x80\xBF\xF0\x81\x82\x41", replacements(8) + "A", 9},
      {"\xED\xA0\x80\xED\xBF\xBF\xED\xAF\x41", replacements(8) + "A", 9},
      {"\xF4\x91\x92\x93\xFF\x41\x80\xBF\x42", replacements(5) + "A" + r + r + "B", 9},
      {"\xE1\x80\xE2\xF0\x91\x92\xF1\xBF\x41", replacements(4) + "A", 5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.bytes));
    EXPECT_EQ(is_valid(c.bytes), c.bytes == c.repaired);
    EXPECT_EQ(repaired(c.bytes), c.repaired);
    EXPECT_EQ(to_valid(c.bytes), c.repaired);
    EXPECT_EQ(WellFormedText(c.bytes).view(), c.repaired);
    EXPECT_EQ(length(c.repaired), c.characters);
    const std::u32string code_points = decode(c.bytes);
    EXPECT_EQ(code_points.size(), c.characters);
    EXPECT_EQ(encode(code_points), c.repaired);
    EXPECT_EQ(prefix_bytes(c.repaired, c.characters), c.repaired.size());
    bool every_character_well_formed = true;  // a U+FFFD in the input is one
    for (std::size_t at = 0; at < c.bytes.size();) {
      const Decoded character = decode_at(c.bytes, at);
      every_character_well_formed = every_character_well_formed && character.well_formed;
      at += character.length;
    }
    EXPECT_EQ(every_character_well_formed, c.bytes == c.repaired);
    // Long ASCII runs are checked eight bytes at a time: the answer must not depend on where
    // the sequence falls after one.
    for (std::size_t run = 1; run <= 17; ++run) {
      const std::string ascii(run, 'x');
      EXPECT_EQ(is_valid(ascii + c.bytes + ascii), c.bytes == c.repaired) << run;
      EXPECT_EQ(repaired(ascii + c.bytes), ascii + c.repaired) << run;
    }
  }
}

TEST(Utf8, EncodeDecodeAndCharacterPrefixes) {
  EXPECT_EQ(encode(U"a\u00E9\u4E2D\U0001F600"), "a\xC3\xA9\xE4\xB8\xAD\xF0\x9F\x98\x80");
  EXPECT_EQ(decode("a\xC3\xA9\xE4\xB8\xAD\xF0\x9F\x98\x80"), U"a\u00E9\u4E2D\U0001F600");
  std::string out;
  append(out, char32_t{0xD800});    // not a scalar value
  append(out, char32_t{0x110000});  // past the last one
  EXPECT_EQ(out, replacements(2));
  EXPECT_EQ(prefix_bytes("abc", 2), 2u);
  EXPECT_EQ(prefix_bytes("\xC3\xA9\xF0\x9F\x98\x80x", 2), 6u);
  EXPECT_EQ(prefix_bytes("ab", 5), 2u);
}

TEST(Utf8, TrimsTheWhiteSpacePropertyAtBothEndsOnly) {
  struct Case {
    std::string text;
    std::string trimmed;
  };
  const std::vector<Case> cases = {
      {"", ""},
      {" \t\n\v\f\r", ""},
      {"  a b  ", "a b"},
      // next line, no-break space, ogham, en quad, hair space, line and paragraph
      // separators, narrow no-break, medium mathematical and ideographic space
      {"\xC2\x85\xC2\xA0\xE1\x9A\x80\xE2\x80\x80\xE2\x80\x8A"
       "a\xE2\x80\xA8\xE2\x80\xA9"
       "\xE2\x80\xAF\xE2\x81\x9F\xE3\x80\x80",
       "a"},
      {"\xE2\x80\x8B"
       "a\xE2\x80\x8B",
       "\xE2\x80\x8B"
       "a\xE2\x80\x8B"},  // zero width: not space
      {"\xEF\xBB\xBF"
       "a",
       "\xEF\xBB\xBF"
       "a"},                        // BOM: not space
      {" \xFF ", "\xFF"},           // an ill-formed byte ends trimming
      {" a\xE2\x80", "a\xE2\x80"},  // so does a sequence cut short at the end
  };
  for (const Case& c : cases) {
    EXPECT_EQ(trim_white_space(c.text), c.trimmed) << ::testing::PrintToString(c.text);
  }
  for (const char32_t c : {U'\u00A0', U'\u2007', U'\u3000', U'\u0085'})
    EXPECT_TRUE(is_white_space(c));
  for (const char32_t c : {U'\u200B', U'\u180E', U'\uFEFF', U'a'}) EXPECT_FALSE(is_white_space(c));
}

}  // namespace
}  // namespace qm::utf8
