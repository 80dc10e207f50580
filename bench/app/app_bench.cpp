// The whole program measured from outside, as a user starts it: start to first frame with
// the model in the cache (engine, model load and the audit key derivation included), idle
// CPU of the whole process over a minute with an unchanged clipboard of 1 KiB, 1 MiB and
// 10 MiB and with a picture on it, memory after start, the latency from a copied AWS key to the
// block and the peak memory while a 10 MiB text is redacted. Each run gets a new HOME whose model
// cache holds a full-size stand-in of the encoder. Without $DISPLAY it reruns itself inside
// a private headless desktop (tests/desktop/with-desktop-env.sh).

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "support/in_desktop.h"
#include "x11_peers.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

[[noreturn]] void die(const std::string& why) {
  std::fprintf(stderr, "app_bench: %s\n", why.c_str());
  std::exit(1);
}

// A new HOME whose model cache holds the stand-in encoder and the tokenizer, the way a
// user places the files by hand.
fs::path make_home() {
  if (!fs::exists(QM_BENCH_MODEL)) {
    std::fprintf(stderr, "app_bench: making the stand-in encoder %s\n", QM_BENCH_MODEL);
    const std::string command =
        std::string(QM_SYSTEM_PYTHON) + " '" + QM_MAKE_MODELS + "' bert '" + QM_BENCH_MODEL + "'";
    if (std::system(command.c_str()) != 0) die("could not make the stand-in encoder");
  }
  char pattern[] = "/tmp/qm-app-bench.XXXXXX";
  if (::mkdtemp(pattern) == nullptr) die("no temporary folder");
  const fs::path home = pattern;
  const fs::path snapshot = home / "Library/Caches/com.cobaltine.quillmark" /
                            "models--sentence-transformers--all-MiniLM-L6-v2/snapshots/main";
  fs::create_directories(snapshot / "onnx");
  fs::create_symlink(QM_BENCH_MODEL, snapshot / "onnx/model.onnx");
  fs::create_symlink(QM_BERT_TOKENIZER, snapshot / "tokenizer.json");
  return home;
}

// The program with its standard output and error read through pipes.
class Program {
 public:
  Program() {
    int out[2];
    int err[2];
    if (::pipe2(out, O_CLOEXEC) != 0 || ::pipe2(err, O_CLOEXEC) != 0) die("pipe");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_adddup2(&actions, err[1], 2);
    std::string path = QM_PROGRAM;
    char* argv[] = {path.data(), nullptr};
    if (::posix_spawn(&pid_, path.c_str(), &actions, nullptr, argv, environ) != 0) die("spawn");
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    ::close(err[1]);
    out_ = out[0];
    err_ = err[0];
  }
  Program(const Program&) = delete;
  Program& operator=(const Program&) = delete;
  ~Program() {
    ::kill(pid_, SIGKILL);
    int status = 0;
    ::waitpid(pid_, &status, 0);
    ::close(out_);
    ::close(err_);
  }

  // Reads standard error (`from_err`) or output until a line holds `text`.
  void wait_for(bool from_err, const std::string& text) {
    std::string& seen = from_err ? err_text_ : out_text_;
    const int fd = from_err ? err_ : out_;
    while (seen.find(text) == std::string::npos) {
      pollfd ready{fd, POLLIN, 0};
      if (::poll(&ready, 1, 60'000) != 1) die("waited a minute for: " + text);
      char buffer[4096];
      const ssize_t n = ::read(fd, buffer, sizeof buffer);
      if (n <= 0) die("the program ended before: " + text + "\n" + err_text_);
      seen.append(buffer, static_cast<std::size_t>(n));
    }
    seen.erase(0, seen.find(text) + text.size());
  }

  // CPU time of the whole process (all threads) in seconds, from /proc.
  double cpu_seconds() const {
    std::ifstream stat("/proc/" + std::to_string(pid_) + "/stat");
    std::string text;
    std::getline(stat, text);
    std::istringstream fields(text.substr(text.rfind(')') + 2));
    std::string field;
    double ticks = 0;
    for (int i = 3; i <= 15 && fields >> field; ++i) {
      if (i == 14 || i == 15) ticks += std::stod(field);  // utime, stime
    }
    return ticks / static_cast<double>(::sysconf(_SC_CLK_TCK));
  }

  // A line of /proc/PID/status, e.g. "VmRSS" in kB or "Threads".
  double status_value(const std::string& key) const {
    std::ifstream status("/proc/" + std::to_string(pid_) + "/status");
    std::string line;
    while (std::getline(status, line)) {
      if (line.rfind(key + ":", 0) == 0) return std::stod(line.substr(key.size() + 1));
    }
    return 0;
  }

 private:
  pid_t pid_ = 0;
  int out_ = -1;
  int err_ = -1;
  std::string out_text_;
  std::string err_text_;
};

constexpr const char* kFirstFrame = "quillmark.shell: first frame";
constexpr const char* kBlocked = "🚫 ENFORCEMENT: Blocking clipboard content.";
constexpr const char* kRedacted = "🛡️ ENFORCEMENT: Redacting clipboard content.";

void BM_StartToFirstFrame(benchmark::State& state) {
  for (auto _ : state) {
    const auto start = Clock::now();
    Program program;
    program.wait_for(true, kFirstFrame);
    state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
  }
}
BENCHMARK(BM_StartToFirstFrame)->Iterations(5)->UseManualTime()->Unit(benchmark::kMillisecond);

// Makes xclip own `bytes` bytes of a plain sentence without findings.
void own_plain_text(std::size_t bytes) {
  std::string text;
  while (text.size() < bytes) text += "nothing to see here, just a plain sentence\n";
  text.resize(bytes);
  qm::test::xclip_set(qm::test::TempFile(text));
}

// Sleeps a minute and sets the counters of the program's CPU time over it.
void idle_for_a_minute(benchmark::State& state, const Program& program) {
  const double cpu_before = program.cpu_seconds();
  const auto start = Clock::now();
  std::this_thread::sleep_for(std::chrono::seconds(60));
  const double wall = std::chrono::duration<double>(Clock::now() - start).count();
  const double cpu = program.cpu_seconds() - cpu_before;
  state.counters["cpu_%_of_core"] = 100.0 * cpu / wall;
  state.counters["cpu_s_per_min"] = 60.0 * cpu / wall;
  state.SetIterationTime(wall);
}

// One minute with a text of the given size on the clipboard that never changes, held by
// xclip: only the 50 ms ticks run.
void BM_IdleMinute(benchmark::State& state) {
  for (auto _ : state) {
    // Owned before the program starts: xclip serves a large text to one requestor at a
    // time, and a program that reads it on every tick would keep others waiting.
    own_plain_text(static_cast<std::size_t>(state.range(0)));
    Program program;
    program.wait_for(true, kFirstFrame);
    std::this_thread::sleep_for(std::chrono::seconds(5));  // scanned once, then idle
    state.counters["rss_MiB"] = program.status_value("VmRSS") / 1024.0;
    state.counters["threads"] = program.status_value("Threads");
    idle_for_a_minute(state, program);
  }
}
BENCHMARK(BM_IdleMinute)
    ->Arg(1 << 10)
    ->Arg(1 << 20)
    ->Arg(10 << 20)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kSecond);

// One minute with a picture on the clipboard, held by an owner that answers every text
// request with PNG bytes and counts the requests: there is no text to scan, and the
// owner is asked once per text type when the program first finds it.
void BM_IdleMinuteWithPicture(benchmark::State& state) {
  for (auto _ : state) {
    const qm::test::HostileOwner owner(QM_HOSTILE_OWNER, "image-only");
    if (!qm::test::HostileOwner::owns()) die("the picture's owner did not take the clipboard");
    Program program;
    program.wait_for(true, kFirstFrame);
    std::this_thread::sleep_for(std::chrono::seconds(5));
    idle_for_a_minute(state, program);
    // The owner took the clipboard once, before the program started.
    state.counters["requests_per_owner_change"] = static_cast<double>(owner.text_requests());
  }
}
BENCHMARK(BM_IdleMinuteWithPicture)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

double percentile(std::vector<double> values, double share) {
  std::sort(values.begin(), values.end());
  return values[static_cast<std::size_t>(share * static_cast<double>(values.size() - 1))];
}

// From the moment xclip owns a text with an AWS key to the block's console line: the wait
// for the next 50 ms tick (25 ms on average), the read, the scan and the enforcement.
// Copies come at any moment of a tick, not right after the last block.
void BM_CopyToBlock(benchmark::State& state) {
  Program program;
  program.wait_for(true, kFirstFrame);
  int round = 0;
  std::mt19937 random(7);
  std::uniform_int_distribution<int> pause_us(0, 60'000);
  std::vector<double> latencies_ms;
  for (auto _ : state) {
    const std::string key = "AKIA" + std::string(12, 'A') + std::to_string(1000 + round++ % 9000);
    ::usleep(static_cast<useconds_t>(pause_us(random)));
    // In the foreground xclip returns once it owns the clipboard; the program then takes
    // the clipboard over at once, so the text cannot be read back to check.
    if (qm::test::run_shell("printf 'deploy with " + key + " now' | " +
                            qm::test::time_limited("xclip -selection clipboard -i") +
                            " >/dev/null 2>&1") != 0) {
      die("xclip failed");
    }
    const auto start = Clock::now();
    program.wait_for(false, kBlocked);
    const double latency = std::chrono::duration<double>(Clock::now() - start).count();
    state.SetIterationTime(latency);
    latencies_ms.push_back(latency * 1e3);
  }
  state.counters["p50_ms"] = percentile(latencies_ms, 0.50);
  state.counters["p99_ms"] = percentile(latencies_ms, 0.99);
}
BENCHMARK(BM_CopyToBlock)->Iterations(200)->UseManualTime()->Unit(benchmark::kMillisecond);

// The program's peak resident memory (VmHWM) once it has read, scanned and redacted a
// 10 MiB text, written the result back and idled on it for two seconds; peak_ready_MiB is
// its peak before the copy.
void BM_PeakRss10MiBCopy(benchmark::State& state) {
  for (auto _ : state) {
    Program program;
    program.wait_for(true, kFirstFrame);
    std::this_thread::sleep_for(std::chrono::seconds(1));
    state.counters["peak_ready_MiB"] = program.status_value("VmHWM") / 1024.0;
    const qm::test::TempFile file("");
    const std::string make = "{ yes '0123456789abcde' | head -c " + std::to_string(10 << 20) +
                             "; printf 'SSN 123-45-6789'; } >'" + file.path() + "'";
    if (qm::test::run_shell(make) != 0 ||
        qm::test::run_shell(
            qm::test::time_limited("xclip -selection clipboard -i '" + file.path() + "'") +
            " >/dev/null 2>&1") != 0) {
      die("could not copy the 10 MiB text");
    }
    program.wait_for(false, kRedacted);
    std::this_thread::sleep_for(std::chrono::seconds(2));
    state.counters["peak_MiB"] = program.status_value("VmHWM") / 1024.0;
    state.counters["rss_after_MiB"] = program.status_value("VmRSS") / 1024.0;
  }
}
BENCHMARK(BM_PeakRss10MiBCopy)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace

int main(int argc, char** argv) {
  qm::bench::rerun_inside_desktop_without_display(QM_DESKTOP_ENV_SCRIPT, argc, argv);
  const fs::path home = make_home();
  ::setenv("HOME", home.c_str(), 1);
  ::setenv("QUILLMARK_AUDIT_PASSPHRASE", "bench-passphrase-0123456789ab", 1);
  ::setenv("QT_LOGGING_RULES", "quillmark.shell.info=true", 1);
  ::setenv("HF_ENDPOINT", "http://127.0.0.1:1", 1);  // the cache must serve
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  fs::remove_all(home);
  return 0;
}
