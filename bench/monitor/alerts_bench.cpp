// What the monitor pays on its own thread to ask for a sound or a notification, and what
// one played sound costs. Run inside tests/desktop/with-desktop-env.sh for the played
// sounds (they need a PulseAudio server).

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <memory>
#include <string>
#include <thread>

#include "monitor/alert_sounds.h"
#include "monitor/notifications.h"

namespace qm::monitor {
namespace {

// Opens streams that play nothing: the sound threads end at once.
class SilentOutput final : public platform::AudioOutput {
 public:
  Result<std::unique_ptr<platform::AudioStream>, platform::AudioError> open_default_stream(
      const platform::PcmFormat&) override {
    return std::unique_ptr<platform::AudioStream>(std::make_unique<Stream>());
  }

 private:
  struct Stream final : platform::AudioStream {
    void play_to_end(const platform::PcmSound&) override {}
  };
};

// Shows nothing and succeeds.
class SilentRunner final : public platform::NotificationRunner {
 public:
  Result<platform::RunnerExit> show(const platform::NotificationRequest&) override {
    return platform::RunnerExit{true, {}};
  }
};

// A clock that moves on by the notification interval at every reading, so the gate always
// answers true.
struct LeapingClock {
  using duration = std::chrono::nanoseconds;
  using rep = duration::rep;
  using period = duration::period;
  using time_point = std::chrono::time_point<LeapingClock, duration>;
  static constexpr bool is_steady = true;
  static time_point now() noexcept {
    return time_point{duration{ticks.fetch_add(duration{NOTIFY_GATE_INTERVAL}.count())}};
  }
  static inline std::atomic<rep> ticks{0};
};

// Times `request` alone, with a pause after each call so its thread has ended before the
// next one, as between the findings of real scans.
template <class Request>
void time_spaced(benchmark::State& state, Request request) {
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    request();
    const auto took = std::chrono::steady_clock::now() - start;
    state.SetIterationTime(std::chrono::duration<double>(took).count());
    std::this_thread::sleep_for(std::chrono::microseconds(300));
  }
}

void BM_PlaySound_ReturnOnCallingThread(benchmark::State& state) {
  static SilentOutput output;
  time_spaced(state, [] { play_sound(SHORT_ALERT_WAV, output); });
}
BENCHMARK(BM_PlaySound_ReturnOnCallingThread)->UseManualTime()->Unit(benchmark::kMicrosecond);

// Back to back: thread starts while earlier sound threads still run.
void BM_PlaySound_BackToBack(benchmark::State& state) {
  static SilentOutput output;
  for (auto _ : state) play_sound(SHORT_ALERT_WAV, output);
}
BENCHMARK(BM_PlaySound_BackToBack)->Unit(benchmark::kMicrosecond);

void BM_ShouldNotify_GateClosed(benchmark::State& state) {
  should_notify();  // the first answer is true; every later one in the loop is false
  for (auto _ : state) benchmark::DoNotOptimize(should_notify());
}
BENCHMARK(BM_ShouldNotify_GateClosed);

void BM_ShouldNotifyAndNotify_ReturnOnCallingThread(benchmark::State& state) {
  static SilentRunner runner;
  time_spaced(state, [] {
    if (should_notify<LeapingClock>())
      notify("⚠️ Quillmark: Security Warning", "Clipboard contains risky data: SSN_US", runner);
  });
}
BENCHMARK(BM_ShouldNotifyAndNotify_ReturnOnCallingThread)
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);

// One sound decoded and played to its end on the default sink, on the calling thread;
// CPU time of the whole process (the audio client's own thread included).
void BM_PlayedSound(benchmark::State& state, std::span<const std::uint8_t> wav) {
  auto probe = platform::system_audio_output().open_default_stream(platform::read_wav(wav)->format);
  if (!probe) {
    state.SkipWithError(("no audio server: " + platform::debug_form(probe.error())).c_str());
    return;
  }
  probe->reset();
  for (auto _ : state) play_passed_sound(wav, platform::system_audio_output());
}
BENCHMARK_CAPTURE(BM_PlayedSound, short_alert, SHORT_ALERT_WAV)
    ->Iterations(20)
    ->MeasureProcessCPUTime()
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_PlayedSound, long_alert, LONG_ALERT_WAV)
    ->Iterations(20)
    ->MeasureProcessCPUTime()
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace qm::monitor

// The notification threads print their console lines on standard output: the figures go
// to a copy of it taken first, the lines to /dev/null.
int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  std::ofstream figures("/dev/fd/" + std::to_string(::dup(STDOUT_FILENO)));
  const int null_fd = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
  ::dup2(null_fd, STDOUT_FILENO);
  ::close(null_fd);
  benchmark::ConsoleReporter reporter(benchmark::ConsoleReporter::OO_Tabular);
  reporter.SetOutputStream(&figures);
  reporter.SetErrorStream(&figures);
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}
