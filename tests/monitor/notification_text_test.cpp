#include <gtest/gtest.h>

#include <string>

#include "monitor/notifications.h"
#include "monitor/utf8_lossy.h"

namespace qm::monitor {
namespace {

TEST(EscapeApplescript, QuotesGetABackslashAndNothingElseChanges) {
  struct Case {
    std::string text;
    std::string escaped;
  };
  const Case cases[] = {
      {"", ""},
      {"Credit_Card_Global", "Credit_Card_Global"},
      {R"(say "hi")", R"(say \"hi\")"},
      {R"("")", R"(\"\")"},
      {R"(C:\Users\x)", R"(C:\Users\x)"},                  // a backslash stays as it is
      {R"(a\"b)", R"(a\\"b)"},                             // only the quote gains one
      {"⚠️ Quillmark 🚫", "⚠️ Quillmark 🚫"},  // multi-byte text passes through
  };
  for (const auto& c : cases) EXPECT_EQ(escape_applescript(c.text), c.escaped) << c.text;
}

TEST(ApplescriptNotification, BodyThenTitleInQuotesOnOneLine) {
  EXPECT_EQ(applescript_notification("⚠️ Quillmark: Security Warning",
                                     "Clipboard contains risky data: SSN_US"),
            "display notification \"Clipboard contains risky data: SSN_US\" with title "
            "\"⚠️ Quillmark: Security Warning\"");
  EXPECT_EQ(applescript_notification(R"(T "q")", R"(B \ "q")"),
            R"(display notification "B \ \"q\"" with title "T \"q\"")");
}

TEST(Utf8Lossy, EachMaximalBadSubsequenceBecomesOneReplacementCharacter) {
  const std::string r = "\xEF\xBF\xBD";
  struct Case {
    std::string bytes;
    std::string text;
  };
  const Case cases[] = {
      {"", ""},
      {"plain\n", "plain\n"},
      {"é中😀𝄞", "é中😀𝄞"},
      {"a\xFF"
       "b",
       "a" + r + "b"},
      {"\x80\x80", r + r},                  // lone continuation bytes
      {"\xC0\xAF", r + r},                  // overlong lead byte
      {"\xE0\x80\xAF", r + r + r},          // overlong three-byte form
      {"\xED\xA0\x80", r + r + r},          // surrogate
      {"\xF4\x90\x80\x80", r + r + r + r},  // past U+10FFFF
      {"\xE4\xB8"
       "x",
       r + "x"},            // truncated three-byte sequence
      {"\xF0\x9F\x98", r},  // truncated at the end
      {"\xF0\x9F\x98\xF0\x9F\x98\x80", r + "😀"},
      {"bad \xFF byte\n", "bad " + r + " byte\n"},
  };
  for (const auto& c : cases) EXPECT_EQ(utf8_lossy(c.bytes), c.text);
}

}  // namespace
}  // namespace qm::monitor
