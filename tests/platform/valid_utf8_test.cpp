#include "platform/valid_utf8.h"

#include <gtest/gtest.h>

#include <string>

namespace qm::platform {
namespace {

using namespace std::string_literals;

TEST(ToValidUtf8, ReplacesEachMaximalIllFormedSubsequenceOnce) {
  struct Case {
    std::string input;
    std::string expected;
  };
  const std::string fffd = "\xEF\xBF\xBD";
  const Case cases[] = {
      {"", ""},
      {"plain ascii", "plain ascii"},
      {"h\xC3\xA9llo \xF0\x9F\x98\x80 \xE4\xB8\xAD", "h\xC3\xA9llo \xF0\x9F\x98\x80 \xE4\xB8\xAD"},
      {"a\0b"s, "a\0b"s},  // NUL bytes stay
      {"\x80", fffd},      // lone continuation byte
      {"a\xFF"
       "b",
       "a" + fffd + "b"},                               // never a lead byte
      {"\xC0\xAF", fffd + fffd},                        // overlong: two bad bytes
      {"\xE0\x80\xAF", fffd + fffd + fffd},             // overlong three-byte form
      {"\xED\xA0\x80", fffd + fffd + fffd},             // surrogate U+D800
      {"\xF4\x90\x80\x80", fffd + fffd + fffd + fffd},  // above U+10FFFF
      {"\xF0\x9F\x98", fffd},                           // truncated at the end
      {"\xF0\x9F\x98"
       "x",
       fffd + "x"},  // truncated in the middle
      {"\xE4\xB8"
       "\xE4\xB8\xAD",
       fffd + "\xE4\xB8\xAD"},                   // truncated, then whole
      {"\xF4\x8F\xBF\xBF", "\xF4\x8F\xBF\xBF"},  // U+10FFFF is fine
  };
  for (const Case& c : cases) {
    EXPECT_EQ(to_valid_utf8(c.input), c.expected) << "input of " << c.input.size() << " bytes";
  }
}

}  // namespace
}  // namespace qm::platform
