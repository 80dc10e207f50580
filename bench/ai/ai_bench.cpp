// Benchmarks of the embedding runner and the intent analysis on a stand-in encoder of
// the real size and architecture (random weights: the figures are those of the real
// model, the similarities are not).

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "ai/cpu_cores.h"
#include "ai/intent_analysis.h"
#include "ai/intent_categories.h"
#include "ai/intent_model.h"
#include "ai/onnx_embedder.h"
#include "scanner/engine.h"

namespace {

namespace fs = std::filesystem;
using qm::ai::OnnxEmbedder;
using qm::ai::RunnerOptions;

qm::ai::ModelFiles model_files() { return {QM_BENCH_MODEL, QM_BERT_TOKENIZER}; }

// Builds a runner with the given intra-op thread count and memo capacity, and exits the whole
// process on a load failure, because no benchmark here can run without the model. A memo capacity
// of 0, used by most benchmarks, makes each inference run the model.
std::unique_ptr<OnnxEmbedder> load(int threads, std::size_t memo_capacity) {
  RunnerOptions options;
  options.intra_op_threads = threads;
  options.memo_capacity = memo_capacity;
  auto runner = OnnxEmbedder::load(model_files(), options);
  if (!runner) {
    std::fprintf(stderr, "ai_bench: %s\n", runner.error().message.c_str());
    std::exit(1);
  }
  return std::move(*runner);
}

// A text of exactly `tokens` ids, [CLS] and [SEP] included.
std::string text_of_tokens(std::size_t tokens) {
  std::string text;
  // Starts at 2 because [CLS] and [SEP] take two of the ids, and counts each "hello " as one id.
  // For example, tokens = 16 appends 14 words; BM_EmbedOne's label shows the real encoded length.
  for (std::size_t i = 2; i < tokens; ++i) text += "hello ";
  return text;
}

// A 200-byte clipboard text.
std::string clipboard_text() {
  std::string text =
      "Hi team, attached is the wire transfer form for the vendor payment. Please use "
      "routing number 021000021 and the account ending 4421; the invoice total is due "
      "Friday. Let me know if finance needs the W-9 again. ";
  // Pads with '.' or cuts the text so it is exactly 200 bytes long.
  text.resize(200, '.');
  return text;
}

long resident_kib() {
  std::ifstream status("/proc/self/status");
  std::string key;
  // Reads whitespace-separated words and skips the rest of any line whose first word is not
  // "VmRSS:". It returns 0 if the file holds no such line or cannot be opened.
  while (status >> key) {
    if (key == "VmRSS:") {
      long kib = 0;
      status >> kib;
      return kib;
    }
    status.ignore(1 << 12, '\n');
  }
  return 0;
}

// Standard output goes to /dev/null while it lives (the insight lines).
class QuietStdout {
 public:
  // Saves a duplicate of the real standard output so the destructor can put it back. Copying is
  // deleted so that saved descriptor is closed only once.
  QuietStdout() : saved_(::dup(STDOUT_FILENO)) {
    const int null = ::open("/dev/null", O_WRONLY);
    ::dup2(null, STDOUT_FILENO);
    ::close(null);
  }
  ~QuietStdout() {
    ::dup2(saved_, STDOUT_FILENO);
    ::close(saved_);
  }
  QuietStdout(const QuietStdout&) = delete;
  QuietStdout& operator=(const QuietStdout&) = delete;

 private:
  int saved_;
};

void BM_Tokenize(benchmark::State& state) {
  const auto runner = load(1, 0);
  // Argument 0 takes the clipboard text; argument 1 takes the phrases of the category at index 2.
  const std::string text =
      state.range(0) == 0 ? clipboard_text() : std::string(qm::ai::intent_categories()[2].phrases);
  for (auto _ : state) benchmark::DoNotOptimize(runner->tokenizer().encode(text));
  state.SetLabel(state.range(0) == 0 ? "200-byte text" : "1864-byte category text");
}
BENCHMARK(BM_Tokenize)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

void BM_ModelLoad(benchmark::State& state) {
  long rss = 0;
  for (auto _ : state) {
    // Each iteration loads a new runner, so the timing includes the whole load. The resident size
    // is read while that runner is still alive, and the last iteration's figure is the one
    // reported.
    const auto runner = load(qm::ai::physical_core_count(), 16);
    rss = resident_kib();
    benchmark::DoNotOptimize(runner.get());
  }
  state.counters["rss_after_load_MiB"] = static_cast<double>(rss) / 1024.0;
}
BENCHMARK(BM_ModelLoad)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_EmbedOne(benchmark::State& state) {
  const auto tokens = static_cast<std::size_t>(state.range(0));
  const int threads = static_cast<int>(state.range(1));
  const auto runner = load(threads, 0);
  const std::string text = text_of_tokens(tokens);
  // With no memo, every iteration runs the full tokenizer and model.
  for (auto _ : state) benchmark::DoNotOptimize(runner->infer(text));
  state.SetLabel(std::to_string(runner->tokenizer().encode(text).size()) + " tokens, " +
                 std::to_string(threads) + " threads");
}
void embed_arguments(benchmark::internal::Benchmark* b) {
  for (const int tokens : {16, 128, 512}) {
    // Three lengths times four thread counts gives 12 runs. physical_core_count() may repeat 1, 2
    // or 4.
    for (const int threads : {1, 2, 4, qm::ai::physical_core_count()}) b->Args({tokens, threads});
  }
}
BENCHMARK(BM_EmbedOne)->Apply(embed_arguments)->Unit(benchmark::kMillisecond);

void BM_EmbedClipboardText(benchmark::State& state) {
  const auto runner = load(qm::ai::physical_core_count(), 0);
  const std::string text = clipboard_text();
  for (auto _ : state) benchmark::DoNotOptimize(runner->infer(text));
}
BENCHMARK(BM_EmbedClipboardText)->Unit(benchmark::kMillisecond);

void BM_EmbedAllCategories(benchmark::State& state) {
  const auto runner = load(qm::ai::physical_core_count(), 0);
  for (auto _ : state) {
    for (const auto& category : qm::ai::intent_categories()) {
      // The std::string built from each category's phrases is made inside the timed loop.
      benchmark::DoNotOptimize(runner->infer(std::string(category.phrases)));
    }
  }
}
BENCHMARK(BM_EmbedAllCategories)->Unit(benchmark::kMillisecond);

// Cold: no memo, ten inferences. Warm: the categories come from the memo.
void BM_AnalyzeIntent(benchmark::State& state) {
  const bool warm = state.range(0) == 1;
  const auto engine = std::move(
      *qm::scanner::build_engine({{"Placeholder_Rule", "x", qm::scanner::Action::Ignore, 0}}));
  engine->set_intent_model(
      std::make_shared<qm::ai::IntentModel>(load(qm::ai::physical_core_count(), warm ? 16 : 0)));
  engine->ai_enabled.store(true, std::memory_order_release);
  // Declared before the timed loop, so the lines analyze_intent prints go to /dev/null. Standard
  // output is restored when the function returns, before the benchmark reports.
  const QuietStdout quiet;
  const std::string text = clipboard_text();
  // Each iteration sees a new clipboard text of the same size, as the monitor would.
  std::uint64_t round = 0;
  std::string varied = text;
  // In the warm case this untimed analysis fills the memo first, so the timed iterations find the
  // categories there.
  if (warm) benchmark::DoNotOptimize(qm::ai::analyze_intent(*engine, text));
  for (auto _ : state) {
    const std::string number = std::to_string(++round);
    // Overwrites the first characters with the round number, keeping the length at 200. For
    // example, round 9 turns "Hi" into "9i" and round 10 into "10".
    varied.replace(0, number.size(), number);
    benchmark::DoNotOptimize(qm::ai::analyze_intent(*engine, varied));
  }
  state.SetLabel(warm ? "warm (memo)" : "cold (ten inferences)");
}
BENCHMARK(BM_AnalyzeIntent)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void ensure_model() {
  // Builds the encoder only when the file is missing. It exits if the script fails or leaves no
  // file.
  if (fs::exists(QM_BENCH_MODEL)) return;
  std::fprintf(stderr, "ai_bench: making the stand-in encoder %s\n", QM_BENCH_MODEL);
  const std::string command =
      std::string(QM_SYSTEM_PYTHON) + " '" + QM_MAKE_MODELS + "' bert '" + QM_BENCH_MODEL + "'";
  if (std::system(command.c_str()) != 0 || !fs::exists(QM_BENCH_MODEL)) {
    std::fprintf(stderr, "ai_bench: could not make the stand-in encoder\n");
    std::exit(1);
  }
}

}  // namespace

int main(int argc, char** argv) {
  // Runs before any benchmark, since every load needs the model file.
  ensure_model();
  benchmark::Initialize(&argc, argv);
  // Unknown flags end the run with status 1 instead of running anything.
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
