/*
 * Checks conversion between Latin-1 and UTF-8 in both directions, the check that UTF-8 text fits
 * in Latin-1, and how text of unknown encoding is read: kept as it is when it is well-formed
 * UTF-8, else converted from Latin-1.
 */
#include "platform/latin1.h"

#include <gtest/gtest.h>

#include <string>

namespace qm::platform {
namespace {

using namespace std::string_literals;

TEST(Latin1, ToUtf8_EachByteIsTheCharacterOfItsNumber) {
  struct Case {
    std::string latin1;
    std::string utf8;
  };
  // The s suffix keeps the zero byte inside the string. Bytes 0x80 to 0xFF become two UTF-8 bytes:
  // 0xE9 gives 0xC0|(0xE9>>6)=0xC3, then 0x80|(0xE9&0x3F)=0xA9.
  const Case cases[] = {
      {"", ""},
      {"plain ascii\n\t", "plain ascii\n\t"},
      {"a\0b"s, "a\0b"s},
      {"caf\xE9", "caf\xC3\xA9"},
      {"\x80\xA0\xFF", "\xC2\x80\xC2\xA0\xC3\xBF"},
  };
  for (const Case& c : cases) EXPECT_EQ(latin1_to_utf8(c.latin1), c.utf8) << c.latin1;
}

TEST(Latin1, FromUtf8_OtherCharactersAndBrokenBytesBecomeQuestionMarks) {
  struct Case {
    std::string utf8;
    std::string latin1;
    bool fits;
  };
  // Each character outside Latin-1 becomes one question mark, whatever its length in bytes, and so
  // does each malformed byte. Any of them makes fits false.
  const Case cases[] = {
      {"", "", true},
      {"a\0b"s, "a\0b"s, true},
      {"caf\xC3\xA9 \xC2\xA0\xC3\xBF", "caf\xE9 \xA0\xFF", true},
      {"\xE2\x82\xAC 5", "? 5", false},           // the euro sign
      {"\xF0\x9F\x98\x80!", "?!", false},         // an emoji
      {"\xE4\xB8\xAD\xE6\x96\x87", "??", false},  // two CJK characters
      {"a\xFF"
       "b",
       "a?b", false},               // never a lead byte
      {"\x80\x80x", "??x", false},  // stray continuation bytes, one each
      {"\xC3", "?", false},         // cut short at the end
      {"\xC3"
       "A",
       "?A", false},  // cut short before ASCII
  };
  for (const Case& c : cases) {
    EXPECT_EQ(utf8_to_latin1(c.utf8), c.latin1) << c.utf8;
    EXPECT_EQ(fits_latin1(c.utf8), c.fits) << c.utf8;
  }
}

TEST(Latin1, UnlabelledText_IsUtf8WhenWellFormedElseLatin1) {
  EXPECT_EQ(unlabelled_text_to_utf8("caf\xC3\xA9 \xF0\x9F\x98\x80"),
            "caf\xC3\xA9 \xF0\x9F\x98\x80");
  EXPECT_EQ(unlabelled_text_to_utf8("caf\xE9"), "caf\xC3\xA9");
  EXPECT_EQ(unlabelled_text_to_utf8("AKIA"), "AKIA");
}

}  // namespace
}  // namespace qm::platform
