// The whole monitor task (built-in rules, an audit store in a temporary SQLCipher file, the
// event channel drained by the bench, the system's alerts) on a real X server, with xclip as
// the other client: copy-to-enforcement latency, idle CPU with an unchanged text, and the
// peak memory while it deals with a 10 MiB text. Without $DISPLAY it reruns itself inside a
// private headless desktop (tests/desktop/with-desktop-env.sh).

#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <asio/steady_timer.hpp>
#include <asio/this_coro.hpp>
#include <asio/use_awaitable.hpp>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "monitor/event_channel.h"
#include "monitor/executor.h"
#include "monitor/run_monitor.h"
#include "platform/clipboard.h"
#include "scanner/default_rules.h"
#include "storage/audit_store.h"
#include "support/in_desktop.h"
#include "x11_peers.h"

namespace {

using qm::test::run_shell;
using qm::test::TempFile;

double seconds_of(clockid_t clock) {
  timespec now{};
  clock_gettime(clock, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

double peak_rss_mib() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

// The monitor task on the executor with everything it holds; the bench keeps the
// receiving end of its events and counts them.
class RunningMonitor {
 public:
  RunningMonitor() {
    std::string pattern = (std::filesystem::temp_directory_path() / "qm-bench.XXXXXX").string();
    folder_ = ::mkdtemp(pattern.data());
    auto built = qm::scanner::build_engine(qm::scanner::default_rules());
    auto passphrase = qm::storage::AuditPassphrase::from_text("quillmark-monitor-bench-key29");
    if (!built || !passphrase) std::abort();
    auto store = qm::storage::open_audit_store_at(folder_ / "audit.db", *passphrase);
    if (!store) std::abort();
    auto channel = qm::monitor::make_event_channel();
    receiver_.emplace(std::move(channel.receiver));
    executor_->spawn(
        qm::monitor::run_monitor(std::shared_ptr<qm::scanner::Engine>(std::move(*built)),
                                 std::move(*store), std::move(channel.sender)));
  }
  RunningMonitor(const RunningMonitor&) = delete;
  RunningMonitor& operator=(const RunningMonitor&) = delete;
  ~RunningMonitor() {
    executor_.reset();
    std::error_code ignored;
    std::filesystem::remove_all(folder_, ignored);
  }

  // The number of events received so far.
  std::size_t events() {
    while (receiver_->try_receive()) ++events_;
    return events_;
  }

 private:
  std::filesystem::path folder_;
  std::optional<qm::monitor::EventReceiver> receiver_;
  std::size_t events_ = 0;
  std::optional<qm::monitor::Executor> executor_{std::in_place};  // last: stops first
};

enum class Served { Wait, DoNotWait };

// Makes xclip own `line` repeated to `bytes` bytes plus `tail`, and waits until it serves
// them unless told not to (a running monitor may take the clipboard over at any moment).
// The text is made and checked by other processes, so that this one's memory is the
// monitor's alone.
void own_by_xclip(const std::string& line, std::size_t bytes, const std::string& tail = "",
                  Served served_check = Served::Wait) {
  const TempFile file("");
  const std::string path = "'" + file.path() + "'";
  const std::string make = "{ yes '" + line + "' | head -c " + std::to_string(bytes) +
                           "; printf '%s' '" + tail + "'; } >" + path;
  const std::string own =
      qm::test::time_limited("xclip -selection clipboard -i " + path) + " >/dev/null 2>&1";
  const std::string served =
      qm::test::time_limited("xclip -selection clipboard -o") + " 2>/dev/null | cmp -s - " + path;
  if (run_shell(make) != 0 || run_shell(own) != 0) std::abort();
  if (served_check == Served::DoNotWait) return;
  for (int attempt = 0; attempt < 500 && run_shell(served) != 0; ++attempt) ::usleep(10'000);
}

// From the start of an xclip that sets a new 1 KiB text with a Block finding to a third
// client reading the clipboard empty. Includes starting /bin/sh and xclip (spawn_ms: until
// that command returns; after_spawn_ms: the rest); the client polls every 0.2 ms.
void BM_CopyToEnforcementLatency(benchmark::State& state) {
  auto reader = qm::platform::open_clipboard();
  if (!reader) std::abort();
  RunningMonitor monitor;
  std::vector<double> latencies_ms;
  std::vector<double> spawns_ms;
  std::vector<double> after_spawn_ms;  // from xclip's return to the empty text
  std::size_t copy = 0;
  // Copies come at any moment of a tick, not right after the last one was emptied.
  std::mt19937 random(7);
  std::uniform_int_distribution<int> pause_us(0, 60'000);
  for (auto _ : state) {
    ++copy;
    std::string text = "copy " + std::to_string(copy) + " key AKIAIOSFODNN7EXAMPLE ";
    while (text.size() < 1024) text += "lorem ipsum dolor sit amet ";
    text.resize(1024);
    const TempFile file(text);
    const std::string own =
        qm::test::time_limited("xclip -selection clipboard -i '" + file.path() + "'") +
        " >/dev/null 2>&1";
    ::usleep(static_cast<useconds_t>(pause_us(random)));

    const double start = seconds_of(CLOCK_MONOTONIC);
    if (run_shell(own) != 0) state.SkipWithError("xclip failed");
    const double spawned = seconds_of(CLOCK_MONOTONIC);
    spawns_ms.push_back((spawned - start) * 1e3);
    // The event comes just before the write: from then on an empty text is the new one.
    while (monitor.events() < copy) ::usleep(200);
    for (;;) {
      const auto now_there = (*reader)->read_text();
      if (now_there && now_there->empty()) break;
      ::usleep(200);
    }
    const double latency = seconds_of(CLOCK_MONOTONIC) - start;
    state.SetIterationTime(latency);
    latencies_ms.push_back(latency * 1e3);
    after_spawn_ms.push_back((seconds_of(CLOCK_MONOTONIC) - spawned) * 1e3);
  }
  const auto at = [](std::vector<double> values, double share) {
    std::sort(values.begin(), values.end());
    return values[static_cast<std::size_t>(share * static_cast<double>(values.size() - 1))];
  };
  state.counters["p50_ms"] = at(latencies_ms, 0.50);
  state.counters["p99_ms"] = at(latencies_ms, 0.99);
  state.counters["max_ms"] = at(latencies_ms, 1.0);
  state.counters["spawn_p50_ms"] = at(spawns_ms, 0.50);
  state.counters["after_spawn_p50_ms"] = at(after_spawn_ms, 0.50);
  state.counters["after_spawn_p99_ms"] = at(after_spawn_ms, 0.99);
}

// CPU time of the whole process (the monitor's ticks and the idle workers) over 30 s while
// the clipboard holds an unchanged text without findings, scaled to one minute.
void BM_IdleCpuPerMinute(benchmark::State& state) {
  const auto bytes = static_cast<std::size_t>(state.range(0));
  own_by_xclip("Lorem ipsum dolor sit amet, consectetur adipiscing elit.", bytes);
  RunningMonitor monitor;
  ::sleep(2);  // the first tick scans the text; every later one finds it unchanged
  constexpr double kWindowSeconds = 30.0;
  for (auto _ : state) {
    const double cpu_start = seconds_of(CLOCK_PROCESS_CPUTIME_ID);
    const double wall_start = seconds_of(CLOCK_MONOTONIC);
    ::usleep(static_cast<useconds_t>(kWindowSeconds * 1e6));
    const double cpu = seconds_of(CLOCK_PROCESS_CPUTIME_ID) - cpu_start;
    const double wall = seconds_of(CLOCK_MONOTONIC) - wall_start;
    state.SetIterationTime(wall);
    state.counters["cpu_s_per_min"] = 60.0 * cpu / wall;
    state.counters["core_pct"] = 100.0 * cpu / wall;
  }
  if (monitor.events() != 0) state.SkipWithError("the idle text had findings");
}

// The floor under BM_IdleCpuPerMinute: the same executor with a task that only waits
// 50 ms per tick, touching no clipboard. What the monitor costs above it is its own work.
void BM_TickOnlyCpuPerMinute(benchmark::State& state) {
  qm::monitor::Executor executor;
  executor.spawn([]() -> asio::awaitable<void> {
    asio::steady_timer timer(co_await asio::this_coro::executor);
    for (;;) {
      timer.expires_after(qm::monitor::kTickInterval);
      co_await timer.async_wait(asio::use_awaitable);
    }
  }());
  ::sleep(2);
  for (auto _ : state) {
    const double cpu_start = seconds_of(CLOCK_PROCESS_CPUTIME_ID);
    const double wall_start = seconds_of(CLOCK_MONOTONIC);
    ::sleep(30);
    const double cpu = seconds_of(CLOCK_PROCESS_CPUTIME_ID) - cpu_start;
    const double wall = seconds_of(CLOCK_MONOTONIC) - wall_start;
    state.SetIterationTime(wall);
    state.counters["cpu_s_per_min"] = 60.0 * cpu / wall;
    state.counters["core_pct"] = 100.0 * cpu / wall;
  }
}

// The process's peak resident memory once the monitor has read, scanned and redacted a
// 10 MiB text, written the result back and idled on it; peak_ready_mib is the peak of the
// running monitor before that text. Run it alone (--benchmark_filter=PeakRss) for the
// monitor's own figures.
void BM_PeakRss10MiB(benchmark::State& state) {
  for (auto _ : state) {
    state.counters["peak_start_mib"] = peak_rss_mib();
    own_by_xclip("a small text", 64);
    RunningMonitor monitor;
    ::usleep(500'000);
    state.counters["peak_ready_mib"] = peak_rss_mib();
    own_by_xclip("0123456789abcde", std::size_t{10} << 20, "SSN 123-45-6789", Served::DoNotWait);
    while (monitor.events() < 1) ::usleep(1000);
    ::usleep(1'000'000);  // the write-back and twenty idle ticks on it
    state.counters["peak_mib"] = peak_rss_mib();
  }
}

BENCHMARK(BM_PeakRss10MiB)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TickOnlyCpuPerMinute)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);
BENCHMARK(BM_CopyToEnforcementLatency)
    ->Iterations(150)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_IdleCpuPerMinute)
    ->Arg(1 << 10)
    ->Arg(1 << 20)
    ->Arg(10 << 20)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kSecond);

}  // namespace

int main(int argc, char** argv) {
  qm::bench::rerun_inside_desktop_without_display(QM_DESKTOP_ENV_SCRIPT, argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
