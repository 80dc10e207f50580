/*
 * Turns texts into unit-length sentence vectors. load reads the tokenizer and opens the session.
 * embed answers each text from the memo when it can and otherwise runs infer, which tokenizes,
 * runs the encoder and pools. The memo is mutable so that the const embed can still record
 * results.
 */
#include "ai/onnx_embedder.h"

#include "ai/cpu_cores.h"
#include "ai/pooling.h"

namespace qm::ai {

OnnxEmbedder::OnnxEmbedder(Tokenizer tokenizer, OnnxSession session, const RunnerOptions& options,
                           int intra_op_threads)
    : tokenizer_(std::move(tokenizer)),
      session_(std::move(session)),
      memo_(options.memo_capacity, options.memo_max_text_bytes),
      intra_op_threads_(intra_op_threads) {}

Result<std::unique_ptr<OnnxEmbedder>> OnnxEmbedder::load(const ModelFiles& files,
                                                         const RunnerOptions& options) {
  auto tokenizer = Tokenizer::from_file(files.tokenizer, options.max_tokens);
  if (!tokenizer) return fail(tokenizer.error().message);
  // A configured count of 0 or less means one intra-op thread per physical core, and the chosen
  // count is also kept on the embedder.
  const int threads =
      options.intra_op_threads > 0 ? options.intra_op_threads : physical_core_count();
  auto session = OnnxSession::open(files.model, threads);
  if (!session) return fail(session.error().message);
  return std::make_unique<OnnxEmbedder>(std::move(*tokenizer), std::move(*session), options,
                                        threads);
}

Result<Embedding> OnnxEmbedder::infer(const std::string& text) const {
  const auto ids = tokenizer_.encode(text);
  auto hidden = session_.run(ids);
  if (!hidden) return fail(hidden.error().message);
  // A single text is never padded, so every token is attended and pooled; an empty id list has
  // already failed inside run.
  const std::vector<std::int64_t> mask(ids.size(), 1);
  return mean_pool_normalized(hidden->values, hidden->width, mask);
}

Result<std::vector<Embedding>> OnnxEmbedder::embed(std::span<const std::string> texts) const {
  std::vector<Embedding> vectors;
  vectors.reserve(texts.size());
  for (const auto& text : texts) {
    if (auto known = memo_.find(text)) {
      vectors.push_back(std::move(*known));
      continue;
    }
    auto vector = infer(text);
    // The first failing text aborts the whole batch, and the vectors gathered so far are dropped.
    if (!vector) return fail(vector.error().message);
    memo_.store(text, *vector);
    vectors.push_back(std::move(*vector));
  }
  return vectors;
}

}  // namespace qm::ai
