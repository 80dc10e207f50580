#pragma once

// Loading the embedding model AllMiniLML6V2 (sentence-transformers/all-MiniLM-L6-v2) at
// start-up, from the per-user cache folder or, when missing there, from the hub.

#include <filesystem>
#include <memory>
#include <optional>

#include "ai/hub_fetch.h"
#include "ai/intent_model.h"
#include "ai/onnx_embedder.h"
#include "base/result.h"

namespace qm::ai {

inline constexpr const char* kIntentModelName = "AllMiniLML6V2";
inline constexpr const char* kIntentModelRepo = "sentence-transformers/all-MiniLM-L6-v2";
inline constexpr const char* kIntentModelRevision = "main";
inline constexpr const char* kIntentModelFile = "onnx/model.onnx";
inline constexpr const char* kIntentTokenizerFile = "tokenizer.json";
// The cache folder, in the working directory, when there is no home directory.
inline constexpr const char* kDefaultModelCacheDir = "quillmark_model_cache";

struct IntentModelOptions {
  HubFetchOptions hub;  // the endpoint follows HF_ENDPOINT; progress shown
  RunnerOptions runner;
};

// `cache_dir` is the per-user cache folder (created with its parents when missing; a
// failure to create it is ignored), or nothing when there is no home directory. On
// success prints "🧠 Sagelight Initialized with AllMiniLML6V2". The error is the cause
// that start-up prints after "Failed to init AI Brain: ".
Result<std::shared_ptr<IntentModel>> load_intent_model(
    const std::optional<std::filesystem::path>& cache_dir, const IntentModelOptions& options = {});

}  // namespace qm::ai
