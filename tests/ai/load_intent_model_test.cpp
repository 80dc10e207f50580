/*
 * Tests load_intent_model against a fake hub started as a separate loopback process, and checks
 * the files it writes into a hub-style cache. The first load downloads the model and tokenizer,
 * prints one start line on standard output and prints progress on standard error. A later load
 * with an unreachable endpoint must work from the cache alone, and the model it gives must run
 * analyze_intent. Failures must return an error with a fixed prefix plus the cause, and must print
 * nothing on standard output. Each CapturedStream holds fd 1 or 2 until its text() is read, which
 * also puts the stream back.
 */
#include "ai/load_intent_model.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "ai/intent_analysis.h"
#include "scanner/engine.h"
#include "test_paths.h"
#include "test_support.h"

namespace {

namespace fs = std::filesystem;
using qm::ai::IntentModelOptions;
using qm::ai::load_intent_model;
using qm::ai::testing::bert_tokenizer_file;
using qm::ai::testing::CapturedStream;
using qm::ai::testing::FakeHub;
using qm::ai::testing::kHubCommit;
using qm::ai::testing::TempDir;
using qm::ai::testing::test_model;

const std::string kRepo = "sentence-transformers/all-MiniLM-L6-v2";

// Publishes the model as onnx/model.onnx and the tokenizer as tokenizer.json in one repository. A
// failure case passes an unreadable file as the model instead of the default lookup model.
void publish(const FakeHub& hub, const char* model = "lookup.onnx") {
  hub.publish(kRepo, "onnx/model.onnx", test_model(model));
  hub.publish(kRepo, "tokenizer.json", bert_tokenizer_file());
}

// Two attempts with a 10 ms first pause keep the failing-download cases short. Two intra-op
// threads keep the runner small.
IntentModelOptions options_for(const std::string& endpoint) {
  IntentModelOptions options;
  options.hub.endpoint = endpoint;
  options.hub.limits.attempts = 2;
  options.hub.limits.first_retry_pause = std::chrono::milliseconds(10);
  options.runner.intra_op_threads = 2;
  return options;
}

TEST(LoadIntentModel, FirstStartDownloadsThenLaterStartsUseTheCache) {
  const FakeHub hub("normal");
  publish(hub);
  const TempDir home;
  // The cache folder is nested under a temporary home, and load_intent_model is given that folder
  // directly.
  const fs::path cache = home.path() / "Library" / "Caches" / "com.cobaltine.quillmark";

  CapturedStream out(1);
  CapturedStream err(2);
  // The streams are captured before the call so that the download progress on standard error is
  // kept. Reading err on the next line puts standard error back before any assertion prints.
  const auto model = load_intent_model(cache, options_for(hub.endpoint()));
  const std::string progress = err.text();
  ASSERT_TRUE(model) << model.error().message;
  EXPECT_EQ(out.text(), "🧠 Sagelight Initialized with AllMiniLML6V2\n");
  EXPECT_NE(progress.find("Downloading onnx/model.onnx"), std::string::npos);
  EXPECT_TRUE(fs::exists(cache / "models--sentence-transformers--all-MiniLM-L6-v2" / "snapshots" /
                         kHubCommit / "onnx" / "model.onnx"));

  // The hub is gone: the cache alone serves.
  CapturedStream out_again(1);
  // This endpoint differs from the first and cannot be reached, so success here rests only on the
  // files the first load wrote.
  const auto again = load_intent_model(cache, options_for("http://127.0.0.1:1"));
  ASSERT_TRUE(again) << again.error().message;
  EXPECT_EQ(out_again.text(), "🧠 Sagelight Initialized with AllMiniLML6V2\n");

  // The loaded model runs the analysis on the real runtime.
  const auto engine = std::move(
      *qm::scanner::build_engine({{"Placeholder_Rule", "x", qm::scanner::Action::Ignore, 0}}));
  // The engine's one rule is only there so that an engine exists to host the model. AI analysis is
  // switched on before analyze_intent is called.
  engine->set_intent_model(*again);
  engine->ai_enabled.store(true, std::memory_order_release);
  CapturedStream insight(1);
  const auto verdict =
      qm::ai::analyze_intent(*engine, "wire transfer of the payroll to account 42");
  // Reading the capture discards what the analysis printed and puts standard output back.
  insight.text();
  ASSERT_TRUE(verdict);
  EXPECT_GT(verdict->score, 0.0F);
}

// Each case starts the fake hub in a mode that picks its behavior, with a fresh empty cache. Every
// case checks for silent standard output, the fixed message prefix and a cause substring.
TEST(LoadIntentModel, FailuresGiveTheCauseAndPrintNothingOnOutput) {
  struct Case {
    const char* what;
    const char* mode;
    const char* model;
    const char* says;
  };
  // "missing" makes the hub answer 404, and "truncated" ends the download early. The third case
  // serves normally but publishes a file that is not a model, so the failure comes from loading
  // rather than from downloading.
  const std::vector<Case> cases = {
      {"model missing on the hub", "missing", "lookup.onnx", "HTTP status 404"},
      {"download cut short", "truncated", "lookup.onnx", "download failed: "},
      {"unreadable model", "normal", "not_a_model.onnx", "cannot load "},
  };
  for (const auto& c : cases) {
    const FakeHub hub(c.mode);
    publish(hub, c.model);
    const TempDir cache;
    CapturedStream out(1);
    CapturedStream err(2);
    const auto model = load_intent_model(cache.path(), options_for(hub.endpoint()));
    // Discards the progress output and puts standard error back before the assertions.
    err.text();
    EXPECT_EQ(out.text(), "") << c.what;
    ASSERT_FALSE(model) << c.what;
    const auto& message = model.error().message;
    EXPECT_TRUE(message.starts_with("Failed to initialize the embedding model AllMiniLML6V2: "))
        << message;
    EXPECT_NE(message.find(c.says), std::string::npos) << c.what << ": " << message;
  }
}

// With no hub and nothing cached, the load must fail on the download. No stream is captured here.
TEST(LoadIntentModel, UnreachableHubWithAnEmptyCacheFails) {
  const TempDir cache;
  const auto model = load_intent_model(cache.path(), options_for("http://127.0.0.1:1"));
  ASSERT_FALSE(model);
  EXPECT_NE(model.error().message.find("download failed"), std::string::npos);
}

// Without a cache root, the cache is created as quillmark_model_cache in the working directory.
TEST(LoadIntentModel, WithoutHomeTheCacheIsAFolderInTheWorkingDirectory) {
  const FakeHub hub("normal");
  publish(hub);
  const TempDir work;
  const auto previous = fs::current_path();
  fs::current_path(work.path());
  CapturedStream out(1);
  CapturedStream err(2);
  const auto model = load_intent_model(std::nullopt, options_for(hub.endpoint()));
  err.text();
  out.text();
  // The working directory is restored before any ASSERT can return early, so a failure does not
  // leave the process inside the temporary folder.
  fs::current_path(previous);
  ASSERT_TRUE(model) << model.error().message;
  EXPECT_TRUE(fs::is_directory(work.path() / "quillmark_model_cache" /
                               "models--sentence-transformers--all-MiniLM-L6-v2"));
}

}  // namespace
