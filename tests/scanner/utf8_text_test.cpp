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

TEST(Utf8Text, PrefixBytesCountsCharacters) {
  EXPECT_EQ(prefix_bytes("abc", 2), 2u);
  EXPECT_EQ(prefix_bytes("é😀x", 2), 6u);
  EXPECT_EQ(prefix_bytes("ab", 5), 2u);
}

}  // namespace
}  // namespace qm::scanner
