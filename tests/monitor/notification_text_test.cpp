/*
 * Checks the AppleScript text builders. escape_applescript puts a backslash before each double
 * quote and leaves backslashes and multi-byte text as they are. applescript_notification places
 * the escaped body, then the escaped title, on one display notification line.
 */
#include <gtest/gtest.h>

#include <string>

#include "monitor/notifications.h"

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
  // In the body, the lone backslash stays single while each quote gains a backslash. The title's
  // quotes are escaped the same way.
  EXPECT_EQ(applescript_notification(R"(T "q")", R"(B \ "q")"),
            R"(display notification "B \ \"q\"" with title "T \"q\"")");
}

}  // namespace
}  // namespace qm::monitor
