/*
 * Builds the shared intent model at start-up. It fetches the encoder and tokenizer files into the
 * cache folder, loads them into an ONNX embedder and wraps that embedder. Any failure becomes one
 * message that names the model.
 */
#include "ai/load_intent_model.h"

#include <fmt/format.h>

#include <system_error>

#include "base/console.h"

namespace qm::ai {

Result<std::shared_ptr<IntentModel>> load_intent_model(
    const std::optional<std::filesystem::path>& cache_dir, const IntentModelOptions& options) {
  if (cache_dir) {
    std::error_code ignored;  // the load then succeeds or fails on its own
    std::filesystem::create_directories(*cache_dir, ignored);
  }
  // Without a home directory the cache is a relative folder in the working directory, and this
  // function does not create it.
  const std::filesystem::path cache = cache_dir.value_or(kDefaultModelCacheDir);
  const auto fail_with = [](const std::string& cause) {
    return fail(
        fmt::format("Failed to initialize the embedding model {}: {}", kIntentModelName, cause));
  };

  const auto files = fetch_hub_files(cache, {kIntentModelRepo, kIntentModelRevision},
                                     {kIntentModelFile, kIntentTokenizerFile}, options.hub);
  if (!files) return fail_with(files.error().message);
  // The fetched paths are taken in the order they were requested: the model first, the tokenizer
  // second.
  auto embedder = OnnxEmbedder::load({(*files)[0], (*files)[1]}, options.runner);
  if (!embedder) return fail_with(embedder.error().message);

  console::out("🧠 Sagelight Initialized with {}", kIntentModelName);
  return std::make_shared<IntentModel>(std::move(*embedder));
}

}  // namespace qm::ai
