/*
 * Tests qm::Result: it holds either a value or an error message, a move-only value can be moved
 * out, and value() on an error ends the process.
 */
#include "base/result.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

qm::Result<int> parse_digit(char c) {
  // fail and a plain int both convert to Result<int>, so either side can be returned directly.
  if (c < '0' || c > '9') return qm::fail(std::string("not a digit: ") + c);
  return c - '0';
}

TEST(Result, CarriesValueOrError) {
  const auto good = parse_digit('7');
  ASSERT_TRUE(good);
  EXPECT_EQ(*good, 7);

  const auto bad = parse_digit('x');
  ASSERT_FALSE(bad);
  EXPECT_EQ(bad.error().message, "not a digit: x");
}

TEST(Result, MovesOnlyValuesOut) {
  qm::Result<std::unique_ptr<int>> r = std::make_unique<int>(3);
  const std::unique_ptr<int> owned = std::move(r).value();
  EXPECT_EQ(*owned, 3);
}

TEST(ResultDeathTest, WrongSideEndsTheProcess) {
  const auto bad = parse_digit('x');
  EXPECT_DEATH((void)bad.value(), "");
}

}  // namespace
