#include "monitor/rate_gate.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <latch>
#include <thread>
#include <vector>

#include "manual_clock.h"
#include "monitor/alert_sounds.h"
#include "monitor/notifications.h"

namespace qm::monitor {
namespace {

using namespace std::chrono_literals;
using testing::ManualClock;

TEST(RateGate, Interval_PassesExactlyAtTheBoundary) {
  struct Tag {};
  using Clock = ManualClock<Tag>;
  struct Case {
    Clock::duration interval;
    Clock::duration since_last_pass;
    bool passes;
  };
  const Case cases[] = {
      {SOUND_GATE_INTERVAL, 0ns, false},
      {SOUND_GATE_INTERVAL, 499ms, false},
      {SOUND_GATE_INTERVAL, 499'999'999ns, false},
      {SOUND_GATE_INTERVAL, 500ms, true},
      {SOUND_GATE_INTERVAL, 1h, true},
      {NOTIFY_GATE_INTERVAL, 1900ms, false},
      {NOTIFY_GATE_INTERVAL, 1'999'999'999ns, false},
      {NOTIFY_GATE_INTERVAL, 2s, true},
      {NOTIFY_GATE_INTERVAL, 2'000'000'001ns, true},
      // a clock reading before the stamp counts as no time elapsed
      {NOTIFY_GATE_INTERVAL, -5s, false},
  };
  for (const auto& c : cases) {
    const Clock::time_point stamp{100s};
    GateClock<Clock> gate(stamp);
    Clock::set(stamp.time_since_epoch() + c.since_last_pass);
    EXPECT_EQ(gate.pass_if_elapsed(c.interval), c.passes)
        << "interval " << c.interval.count() << " ns, elapsed " << c.since_last_pass.count();
  }
}

TEST(RateGate, Backdate_MovesBackSixtySecondsToTheNanosecond) {
  struct Tag {};
  using Clock = ManualClock<Tag>;
  EXPECT_EQ(gate_backdate<Clock>(Clock::time_point{75s + 123ns}), Clock::time_point{15s + 123ns});
  // In the first minute after the machine started the point lies before the clock's epoch.
  EXPECT_EQ(gate_backdate<Clock>(Clock::time_point{1s + 5ns}), Clock::time_point{-59s + 5ns});
}

TEST(RateGate, FirstSound_PassesAlsoInTheFirstMinuteAfterBoot) {
  struct Tag {};
  using Clock = ManualClock<Tag>;
  Clock::set(1s);
  EXPECT_TRUE(sound_gate<Clock>().pass_if_elapsed(SOUND_GATE_INTERVAL));
}

TEST(RateGate, SoundGate_DroppedSoundDoesNotMoveTheGate) {
  struct Tag {};
  using Clock = ManualClock<Tag>;
  Clock::set(1000s);
  auto& gate = sound_gate<Clock>();
  EXPECT_TRUE(gate.pass_if_elapsed(SOUND_GATE_INTERVAL));  // 0 ms
  Clock::advance(300ms);
  EXPECT_FALSE(gate.pass_if_elapsed(SOUND_GATE_INTERVAL));  // 300 ms: dropped
  Clock::advance(300ms);
  EXPECT_TRUE(gate.pass_if_elapsed(SOUND_GATE_INTERVAL));  // 600 ms: 600 since the last pass
}

TEST(RateGate, ShouldNotify_FirstThenRefusedUntilTwoSeconds) {
  struct Tag {};
  using Clock = ManualClock<Tag>;
  Clock::set(5s);
  EXPECT_TRUE(should_notify<Clock>());  // Warn at 0 s
  Clock::advance(1900ms);
  EXPECT_FALSE(should_notify<Clock>());  // Block at 1.9 s
  Clock::advance(99'999'999ns);
  EXPECT_FALSE(should_notify<Clock>());  // 1.999999999 s
  Clock::advance(1ns);
  EXPECT_TRUE(should_notify<Clock>());  // 2 s by the gate's clock
}

TEST(RateGate, ThreeBlocksInOneScan_OnlyTheFirstIsNotified) {
  struct Tag {};
  using Clock = ManualClock<Tag>;
  Clock::set(42s);
  EXPECT_TRUE(should_notify<Clock>());
  EXPECT_FALSE(should_notify<Clock>());
  EXPECT_FALSE(should_notify<Clock>());
}

TEST(RateGate, SoundAndNotificationGates_DoNotHoldEachOtherBack) {
  struct Tag {};
  using Clock = ManualClock<Tag>;
  Clock::set(7s);
  EXPECT_TRUE(sound_gate<Clock>().pass_if_elapsed(SOUND_GATE_INTERVAL));
  EXPECT_TRUE(should_notify<Clock>());
  EXPECT_NE(static_cast<void*>(&sound_gate<Clock>()), static_cast<void*>(&notify_gate<Clock>()));
}

// Many threads use a gate for the first time at once: they all get one gate, so with the
// clock standing still exactly one request passes.
template <class Clock, class Gate>
void expect_one_gate_under_concurrent_first_use(Gate& (*gate_of)()) {
  constexpr int kThreads = 32;
  Clock::set(3s);
  std::latch start(kThreads);
  std::vector<Gate*> seen(kThreads);
  std::vector<char> passed(kThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      start.arrive_and_wait();
      Gate& gate = gate_of();
      seen[static_cast<std::size_t>(t)] = &gate;
      passed[static_cast<std::size_t>(t)] = gate.pass_if_elapsed(SOUND_GATE_INTERVAL);
    });
  }
  for (auto& thread : threads) thread.join();
  for (Gate* gate : seen) EXPECT_EQ(gate, seen.front());
  EXPECT_EQ(std::count(passed.begin(), passed.end(), 1), 1);
}

TEST(RateGate, ConcurrentFirstUse_CreatesOneSoundGate) {
  struct Tag {};
  using Clock = ManualClock<Tag>;
  expect_one_gate_under_concurrent_first_use<Clock>(&sound_gate<Clock>);
}

TEST(RateGate, ConcurrentFirstUse_CreatesOneNotificationGate) {
  struct Tag {};
  using Clock = ManualClock<Tag>;
  expect_one_gate_under_concurrent_first_use<Clock>(&notify_gate<Clock>);
}

}  // namespace
}  // namespace qm::monitor
