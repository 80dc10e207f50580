#include "platform/linux/child_process.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace qm::platform {
namespace {

TEST(RunCaptured, CapturesBothOutputsAndJudgesByExitStatus) {
  struct Case {
    std::string script;
    bool succeeded;
    std::string out;
    std::string err;
  };
  const Case cases[] = {
      {"printf out; printf err >&2", true, "out", "err"},
      {"printf out; exit 3", false, "out", ""},
      {"printf 'before\\n' >&2; kill -TERM $$", false, "", "before\n"},
      {"cat", true, "", ""},  // standard input is empty
      // more than a pipe holds on both streams at once: neither side may block
      {"head -c 300000 /dev/zero; head -c 300000 /dev/zero >&2", true, std::string(300000, '\0'),
       std::string(300000, '\0')},
  };
  for (const auto& c : cases) {
    const auto exit = run_captured({"sh", "-c", c.script});
    ASSERT_TRUE(exit.has_value()) << exit.error().message;
    EXPECT_EQ(exit->succeeded, c.succeeded) << c.script;
    EXPECT_EQ(exit->standard_output, c.out) << c.script;
    EXPECT_EQ(exit->standard_error, c.err) << c.script;
  }
}

TEST(RunCaptured, ArgumentsArePassedAsTheyAre) {
  const std::vector<std::string> argv{"printf", "%s|", "$HOME", "a b", "\"q\"", "-x", ""};
  const auto exit = run_captured(argv);
  ASSERT_TRUE(exit.has_value()) << exit.error().message;
  EXPECT_EQ(exit->standard_output, "$HOME|a b|\"q\"|-x||");
}

TEST(RunCaptured, MissingProgram_GivesTheSystemsReason) {
  const auto exit = run_captured({"qm-no-such-program-anywhere"});
  ASSERT_FALSE(exit.has_value());
  EXPECT_EQ(exit.error().message, "No such file or directory");
}

}  // namespace
}  // namespace qm::platform
