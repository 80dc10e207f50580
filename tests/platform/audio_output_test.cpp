#include "platform/audio_output.h"

#include <gtest/gtest.h>

namespace qm::platform {
namespace {

TEST(AudioErrorDebugForm, KindWithTheMessageQuotedAndEscaped) {
  struct Case {
    AudioError error;
    const char* form;
  };
  const Case cases[] = {
      {{"ConnectionRefused", "Connection refused"}, R"(ConnectionRefused("Connection refused"))"},
      {{"Other", ""}, R"(Other(""))"},
      {{"Other", "say \"no\" \\ now"}, R"(Other("say \"no\" \\ now"))"},
      {{"Other", "two\nlines\tand\x01"}, R"(Other("two\nlines\tand\u{1}"))"},
      {{"Other", "Gerät ✓"}, R"(Other("Gerät ✓"))"},
  };
  for (const auto& c : cases) EXPECT_EQ(debug_form(c.error), c.form);
}

}  // namespace
}  // namespace qm::platform
