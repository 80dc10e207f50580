// Clipboard read latency and the idle cost of a monitor tick on a real X server, with
// xclip owning the text. Without $DISPLAY it reruns itself inside a private headless
// desktop (tests/desktop/with-desktop-env.sh).

#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "base/utf8.h"
#include "monitor/executor.h"
#include "monitor/run_monitor.h"
#include "monitor/text_digest.h"
#include "platform/clipboard.h"
#include "scanner/default_rules.h"
#include "support/in_desktop.h"
#include "x11_peers.h"

namespace {

using qm::platform::Clipboard;

std::string text_of(std::size_t bytes) {
  std::string text;
  text.reserve(bytes);
  const std::string line = "Lorem ipsum caf\xC3\xA9 \xF0\x9F\x98\x80 4111-1111-1111-1111 dolor.\n";
  while (text.size() < bytes) text += line;
  text.resize(bytes);
  return qm::utf8::to_valid(text);  // the cut may split a character
}

double seconds_of(clockid_t clock) {
  timespec now{};
  clock_gettime(clock, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

std::unique_ptr<Clipboard>& clipboard() {
  static std::unique_ptr<Clipboard> opened = [] {
    auto result = qm::platform::open_clipboard();
    if (!result) std::abort();
    return std::move(*result);
  }();
  return opened;
}

double peak_rss_mib() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

// Makes xclip own an ASCII text of `bytes` bytes for the benchmark that follows. The
// text is made and checked by other processes, so that this one's peak memory is the
// reader's alone.
void own_by_xclip(std::size_t bytes) {
  const qm::test::TempFile file("");
  const std::string path = "'" + file.path() + "'";
  const std::string make = "yes 'Lorem ipsum dolor 4111-1111-1111-1111 sit amet.' | head -c " +
                           std::to_string(bytes) + " >" + path;
  const std::string own =
      qm::test::time_limited("xclip -selection clipboard -i " + path) + " >/dev/null 2>&1";
  const std::string served =
      qm::test::time_limited("xclip -selection clipboard -o") + " 2>/dev/null | cmp -s - " + path;
  if (qm::test::run_shell(make) != 0 || qm::test::run_shell(own) != 0) std::abort();
  for (int attempt = 0; attempt < 500 && qm::test::run_shell(served) != 0; ++attempt) {
    ::usleep(10'000);
  }
}

void BM_ReadTextFromXclip(benchmark::State& state) {
  const auto bytes = static_cast<std::size_t>(state.range(0));
  own_by_xclip(bytes);
  for (auto _ : state) {
    auto text = clipboard()->read_text();
    if (!text || text->size() != bytes) state.SkipWithError("read failed");
    benchmark::DoNotOptimize(text);
  }
  state.SetBytesProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_ReadTextFromXclip)
    ->Arg(1 << 10)
    ->Arg(1 << 20)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// One tick that reads the unchanged text, digests it and compares it with the last
// digest: every tick where the display does not report new owners (no XFixes), and the
// tick after any change. core_pct is the share of one core the monitor would spend idling
// at one such tick per 50 ms plus the tick's own duration.
void BM_IdleTick(benchmark::State& state) {
  const auto bytes = static_cast<std::size_t>(state.range(0));
  own_by_xclip(bytes);
  std::string last_digest;
  if (auto first = clipboard()->read_text()) last_digest = qm::monitor::text_digest(*first);
  const double cpu_start = seconds_of(CLOCK_PROCESS_CPUTIME_ID);
  const double wall_start = seconds_of(CLOCK_MONOTONIC);
  for (auto _ : state) {
    auto text = clipboard()->read_text();
    if (!text || qm::monitor::text_digest(*text) != last_digest) state.SkipWithError("changed");
  }
  const double ticks = static_cast<double>(state.iterations());
  const double cpu_per_tick = (seconds_of(CLOCK_PROCESS_CPUTIME_ID) - cpu_start) / ticks;
  const double wall_per_tick = (seconds_of(CLOCK_MONOTONIC) - wall_start) / ticks;
  state.counters["cpu_ms_per_tick"] = cpu_per_tick * 1e3;
  state.counters["core_pct"] = 100.0 * cpu_per_tick / (0.050 + wall_per_tick);
  state.counters["cpu_s_per_min"] = 60.0 * cpu_per_tick / (0.050 + wall_per_tick);
  // The process's peak so far: run this one alone to see the reader's own peak.
  state.counters["peak_rss_mib"] = peak_rss_mib();
}
BENCHMARK(BM_IdleTick)
    ->Arg(1 << 10)
    ->Arg(1 << 20)
    ->Arg(10 << 20)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// One idle tick where the display reports new owners (XFixes): the clipboard vouches that
// it is unchanged since the last read, and the tick takes that read's digest.
void BM_IdleTickUnchanged(benchmark::State& state) {
  const auto bytes = static_cast<std::size_t>(state.range(0));
  own_by_xclip(bytes);
  if (!clipboard()->read_text()) state.SkipWithError("read failed");
  for (auto _ : state) {
    if (!clipboard()->unchanged_since_last_read()) state.SkipWithError("changed");
  }
}
BENCHMARK(BM_IdleTickUnchanged)->Arg(1 << 10)->Arg(10 << 20)->Unit(benchmark::kMicrosecond);

// The idle tick while we own the clipboard (after a write-back): no X round trip.
void BM_IdleTickOwnCopy(benchmark::State& state) {
  const auto bytes = static_cast<std::size_t>(state.range(0));
  const std::string written = text_of(bytes);
  if (!clipboard()->write_text(written)) state.SkipWithError("write failed");
  const std::string last_digest = qm::monitor::text_digest(written);
  for (auto _ : state) {
    auto text = clipboard()->read_text();
    if (!text || qm::monitor::text_digest(*text) != last_digest) state.SkipWithError("changed");
  }
}
BENCHMARK(BM_IdleTickOwnCopy)->Arg(1 << 10)->Arg(1 << 20)->Unit(benchmark::kMillisecond);

// What the monitor's handler does with a blocked text: empty the clipboard.
asio::awaitable<std::string> empty_the_clipboard(std::string text, std::string digest,
                                                 Clipboard& clipboard) {
  if (text.empty()) co_return digest;
  (void)clipboard.write_back("");
  co_return qm::monitor::text_digest("");
}

// From another client setting a new 1 KiB text to that client reading the clipboard
// empty again, with the running monitor emptying every text it sees (no scan). The
// client polls every 0.2 ms, which the figures include.
void BM_CopyToEmptyLatency(benchmark::State& state) {
  auto built = qm::scanner::build_engine(qm::scanner::default_rules());
  if (!built) std::abort();
  std::shared_ptr<qm::scanner::Engine> engine = std::move(*built);
  qm::monitor::Executor executor;
  executor.spawn(qm::monitor::watch_clipboard(
      [] { return qm::platform::open_clipboard(); }, engine,
      [](const std::string& text, const std::string& digest, Clipboard& clipboard) {
        return empty_the_clipboard(text, digest, clipboard);
      }));
  std::vector<double> latencies_ms;
  std::size_t copy = 0;
  // Copies come at any moment of a tick, not right after the last one emptied the clipboard.
  std::mt19937 random(7);
  std::uniform_int_distribution<int> pause_us(0, 60'000);
  for (auto _ : state) {
    ::usleep(static_cast<useconds_t>(pause_us(random)));
    const std::string text = text_of(1 << 10) + std::to_string(++copy);
    const double start = seconds_of(CLOCK_MONOTONIC);
    if (!clipboard()->write_text(text)) state.SkipWithError("write failed");
    for (;;) {
      const auto now_there = clipboard()->read_text();
      if (now_there && now_there->empty()) break;
      ::usleep(200);
    }
    const double latency = seconds_of(CLOCK_MONOTONIC) - start;
    state.SetIterationTime(latency);
    latencies_ms.push_back(latency * 1e3);
  }
  std::sort(latencies_ms.begin(), latencies_ms.end());
  const auto at = [&](double share) {
    return latencies_ms[static_cast<std::size_t>(share *
                                                 static_cast<double>(latencies_ms.size() - 1))];
  };
  state.counters["p50_ms"] = at(0.50);
  state.counters["p99_ms"] = at(0.99);
  state.counters["max_ms"] = latencies_ms.back();
}
BENCHMARK(BM_CopyToEmptyLatency)->Iterations(200)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_TextDigest(benchmark::State& state) {
  const std::string text = text_of(static_cast<std::size_t>(state.range(0)));
  for (auto _ : state) benchmark::DoNotOptimize(qm::monitor::text_digest(text));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * state.range(0));
}
BENCHMARK(BM_TextDigest)->Arg(1 << 10)->Arg(1 << 20)->Unit(benchmark::kMicrosecond);

void BM_ToValidUtf8(benchmark::State& state) {
  const std::string text = text_of(static_cast<std::size_t>(state.range(0)));
  for (auto _ : state) benchmark::DoNotOptimize(qm::utf8::to_valid(text));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * state.range(0));
}
BENCHMARK(BM_ToValidUtf8)->Arg(1 << 10)->Arg(1 << 20)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  qm::bench::rerun_inside_desktop_without_display(QM_DESKTOP_ENV_SCRIPT, argc, argv);
  std::fprintf(stderr, "peak RSS at start: %.1f MiB\n", peak_rss_mib());
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  clipboard().reset();
  benchmark::Shutdown();
  return 0;
}
