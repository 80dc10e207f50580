#include "base/debug_quote.h"

#include <gtest/gtest.h>

namespace {

TEST(DebugQuoted, EscapesQuotesBackslashesAndEveryControlCharacter) {
  struct Case {
    std::string_view text;
    std::string_view quoted;
  };
  const Case cases[] = {
      {"", R"("")"},
      {"plain 🔍 text", R"("plain 🔍 text")"},
      {"say \"hi\" \\ there", R"("say \"hi\" \\ there")"},
      {"a\nb\rc\td", R"("a\nb\rc\td")"},
      {std::string_view("nul\0end", 7), R"("nul\0end")"},
      {"esc\x1b del\x7f", R"("esc\u{1b} del\u{7f}")"},
      {"next\xc2\x85line \xc2\xa0kept", "\"next\\u{85}line \xc2\xa0kept\""},
  };
  for (const Case& c : cases) EXPECT_EQ(qm::debug_quoted(c.text), c.quoted) << c.text;
}

}  // namespace
