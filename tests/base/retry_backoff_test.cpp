/*
 * Tests RetryBackoff on a clock the test advances by hand. note_failure records when a failure
 * happened, and due is true once the current wait has passed. The wait doubles from 1 s per
 * failure in a row, is capped at 30 s, and restarts at 1 s after reset.
 */
#include "base/retry_backoff.h"

#include <gtest/gtest.h>

#include <vector>

namespace qm {
namespace {

using namespace std::chrono_literals;
using Clock = RetryBackoff::Clock;

// The wait after each of `failures` failures in a row, each noted when the last wait ended.
std::vector<Clock::duration> waits_after(RetryBackoff& backoff, int failures,
                                         Clock::time_point& now) {
  // The clock moves in 100 ms steps until the backoff is due, so each measured wait is a multiple
  // of 100 ms. Whole-second expectations therefore require exact waits.
  std::vector<Clock::duration> waits;
  for (int failure = 0; failure < failures; ++failure) {
    backoff.note_failure(now);
    const Clock::time_point failed_at = now;
    while (!backoff.due(now)) now += 100ms;
    waits.push_back(now - failed_at);
  }
  return waits;
}

TEST(RetryBackoff, FailuresInARow_WaitDoublingFromOneSecondTo30) {
  RetryBackoff backoff;
  Clock::time_point now;
  EXPECT_TRUE(backoff.due(now)) << "nothing failed yet";
  // 16 s doubled would be 32 s, so the cap of 30 s takes over from the sixth failure.
  EXPECT_EQ(waits_after(backoff, 8, now),
            (std::vector<Clock::duration>{1s, 2s, 4s, 8s, 16s, 30s, 30s, 30s}));
}

TEST(RetryBackoff, Reset_StartsAgainAtOneSecond) {
  RetryBackoff backoff;
  Clock::time_point now;
  waits_after(backoff, 4, now);
  backoff.reset();
  EXPECT_FALSE(backoff.failing());
  EXPECT_TRUE(backoff.due(now));
  EXPECT_EQ(waits_after(backoff, 2, now), (std::vector<Clock::duration>{1s, 2s}));
}

}  // namespace
}  // namespace qm
