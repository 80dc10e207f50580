#include "scanner/utf8_text.h"

#include <gtest/gtest.h>

namespace qm::scanner {
namespace {

struct Utf8Case {
  std::string text;
  bool valid;
  std::string repaired;
};

TEST(Utf8Text, MaximalIllFormedSubpartsBecomeReplacementCharacters) {
  const std::string r = "\xEF\xBF\xBD";
  const std::vector<Utf8Case> cases = {
      {"plain", true, "plain"},
      {"é😀中", true, "é😀中"},
      {"a\xFF"
       "b",
       false, "a" + r + "b"},
      {"\xC0\xAF", false, r + r},
      {"\xE2\x82", false, r},
      {"\xE2\x82x", false, r + "x"},
      {"\xED\xA0\x80", false, r + r + r},
      {"\xF0\x9F\x98", false, r},
      {"\xF4\x90\x80\x80", false, r + r + r + r},
      {"", true, ""},
  };
  for (const Utf8Case& c : cases) {
    EXPECT_EQ(is_valid_utf8(c.text), c.valid) << c.text;
    EXPECT_EQ(repaired_utf8(c.text), c.repaired) << c.text;
    EXPECT_EQ(WellFormedText(c.text).view(), c.repaired) << c.text;
  }
}

// Long ASCII runs are checked in words and common sequences inline: an ill-formed byte
// must be found at every offset after such a run, and a sequence cut by the text's end.
TEST(Utf8Text, IllFormedBytesAfterLongAsciiRunsAndAtTheEnd) {
  const std::vector<std::string> ill_formed = {"\xFF",  "\xC1\xBF",     "\xC3",     "\xE4\xB8",
                                               "\xE4x", "\xED\xA0\x80", "\xEF\xBF", "\x80"};
  const std::vector<std::string> well_formed = {"é", "中", "\xEF\xBF\xBD", "😀", "\xED\x9F\xBF"};
  for (std::size_t run = 0; run <= 17; ++run) {
    const std::string ascii(run, 'a');
    for (const std::string& bad : ill_formed) {
      EXPECT_FALSE(is_valid_utf8(ascii + bad)) << run;
      EXPECT_FALSE(is_valid_utf8(ascii + bad + ascii)) << run;
      EXPECT_FALSE(is_valid_utf8(ascii + "é" + bad)) << run;
    }
    for (const std::string& good : well_formed) {
      EXPECT_TRUE(is_valid_utf8(ascii + good)) << run;
      EXPECT_TRUE(is_valid_utf8(ascii + good + ascii + good)) << run;
    }
  }
}

TEST(Utf8Text, PrefixBytesCountsCharacters) {
  EXPECT_EQ(prefix_bytes("abc", 2), 2u);
  EXPECT_EQ(prefix_bytes("é😀x", 2), 6u);
  EXPECT_EQ(prefix_bytes("ab", 5), 2u);
}

}  // namespace
}  // namespace qm::scanner
