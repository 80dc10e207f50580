// When the X11 clipboard asks its owner again after a read that gave no text.

#include "platform/linux/read_pacing.h"

#include <gtest/gtest.h>

#include <chrono>
#include <vector>

namespace qm::platform::x11 {
namespace {

using namespace std::chrono_literals;
using Clock = ReadPacing::Clock;

// The message is the same in every test, so only the kind of failure decides the pacing.
ReadError error_of(ReadFailure failure) { return {failure, "why"}; }

TEST(ReadPacing, AnswersThatLastAsLongAsTheClipboard_StandUntilANewOwnerWhereOwnersAreReported) {
  // A default time_point is the clock's epoch, and only differences from it matter here.
  const Clock::time_point start;
  for (const ReadFailure failure :
       {ReadFailure::NoOwner, ReadFailure::NoText, ReadFailure::TooLarge}) {
    // With owners tracked, these failures stand at any later time until a read reports a new
    // owner. Untracked, they never stand, since nothing would tell when to end them.
    ReadPacing tracked(true);
    tracked.note_failure(error_of(failure), start);
    EXPECT_NE(tracked.standing_failure(false, start + 1h), nullptr);
    EXPECT_EQ(tracked.standing_failure(true, start), nullptr) << "a new owner is read";

    ReadPacing untracked(false);
    untracked.note_failure(error_of(failure), start);
    EXPECT_EQ(untracked.standing_failure(false, start), nullptr) << "nothing tells of a change";
  }
}

// Failures that may pass: an owner that did not answer, a text that did not fit in memory.
constexpr ReadFailure kPassingFailures[] = {ReadFailure::Unresponsive, ReadFailure::OutOfMemory};

TEST(ReadPacing, FailureThatMayPass_IsAskedAgainAfterABackOffDoublingTo30Seconds) {
  for (const ReadFailure failure : kPassingFailures) {
    for (const bool tracked : {true, false}) {
      ReadPacing pacing(tracked);
      Clock::time_point now;
      std::vector<Clock::duration> delays;
      for (int attempt = 0; attempt < 7; ++attempt) {
        pacing.note_failure(error_of(failure), now);
        const Clock::time_point failed_at = now;
        while (pacing.standing_failure(false, now) != nullptr) now += 100ms;
        delays.push_back(now - failed_at);
      }
      // Each failure doubles the wait from 1 s (1, 2, 4, 8, 16) up to a cap of 30 s, whether
      // owners are tracked or not.
      EXPECT_EQ(delays, (std::vector<Clock::duration>{1s, 2s, 4s, 8s, 16s, 30s, 30s}))
          << static_cast<int>(failure);
    }
  }
}

TEST(ReadPacing, NewOwnerOrText_EndsTheBackOff) {
  for (const ReadFailure failure : kPassingFailures) {
    const Clock::time_point start;
    ReadPacing pacing(true);
    // After four failures the wait would be 8 s. A new owner clears it, so the next failure starts
    // again at 1 s.
    for (int attempt = 0; attempt < 4; ++attempt) pacing.note_failure(error_of(failure), start);
    EXPECT_EQ(pacing.standing_failure(true, start), nullptr) << "a new owner is asked at once";
    pacing.note_failure(error_of(failure), start);
    EXPECT_EQ(pacing.standing_failure(false, start + 1s), nullptr) << "and owes 1 s only";

    // A read that gave text resets the doubling as well.
    pacing.note_text();
    EXPECT_EQ(pacing.standing_failure(false, start), nullptr);
    pacing.note_failure(error_of(failure), start);
    EXPECT_EQ(pacing.standing_failure(false, start + 1s), nullptr) << "a text ends the back-off";
  }
}

TEST(ReadPacing, FailureThatStands_EndsTheBackOff) {
  const Clock::time_point start;
  ReadPacing pacing(true);
  for (int attempt = 0; attempt < 4; ++attempt) {
    pacing.note_failure(error_of(ReadFailure::OutOfMemory), start);
  }
  // A standing failure such as NoText replaces the back-off. Once a new owner clears it,
  // OutOfMemory starts again from 1 s.
  pacing.note_failure(error_of(ReadFailure::NoText), start);
  EXPECT_NE(pacing.standing_failure(false, start + 1h), nullptr) << "no text stands";
  EXPECT_EQ(pacing.standing_failure(true, start), nullptr);
  pacing.note_failure(error_of(ReadFailure::OutOfMemory), start);
  EXPECT_EQ(pacing.standing_failure(false, start + 1s), nullptr) << "owes 1 s only";
}

TEST(ReadPacing, LostConnectionOrChangeDuringTheRead_NeverStands) {
  const Clock::time_point start;
  // A lost connection or an owner change during the read never stands, so the clipboard may be
  // read again at once.
  for (const ReadFailure failure : {ReadFailure::Lost, ReadFailure::OwnerChanged}) {
    ReadPacing pacing(true);
    pacing.note_failure(error_of(failure), start);
    EXPECT_EQ(pacing.standing_failure(false, start), nullptr);
  }
}

}  // namespace
}  // namespace qm::platform::x11
