#include "storage/utf8.h"

#include <gtest/gtest.h>

#include <optional>
#include <string_view>

namespace qm::storage {
namespace {

TEST(Utf8Length, CountsCharactersOfWellFormedTextOnly) {
  struct Case {
    std::string_view bytes;
    std::optional<std::size_t> length;
  };
  const Case cases[] = {
      {"", 0},
      {"plain", 5},
      {"h\xC3\xA9llo \xF0\x9F\x98\x80", 7},  // é and an emoji
      {"\xE2\x82\xAC", 1},                   // the euro sign
      {"\xF4\x8F\xBF\xBF", 1},               // U+10FFFF, the last scalar value
      {"\xC0\x80", std::nullopt},            // overlong NUL
      {"\xE0\x80\xAF", std::nullopt},        // overlong "/"
      {"\xED\xA0\x80", std::nullopt},        // a surrogate
      {"\xF4\x90\x80\x80", std::nullopt},    // past U+10FFFF
      {"\xE2\x82", std::nullopt},            // cut short
      {"\x80", std::nullopt},                // a lone continuation byte
      {"\xFF", std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(utf8_length(c.bytes), c.length) << ::testing::PrintToString(c.bytes);
  }
}

}  // namespace
}  // namespace qm::storage
