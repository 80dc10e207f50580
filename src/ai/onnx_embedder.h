#pragma once

// The sentence-embedding runner: tokenizer, ONNX Runtime session, mean pooling and unit
// length, with a memo of recent vectors by exact text.

#include <cstddef>
#include <filesystem>
#include <memory>

#include "ai/embedder.h"
#include "ai/embedding_memo.h"
#include "ai/onnx_session.h"
#include "ai/tokenizer.h"

namespace qm::ai {

struct RunnerOptions {
  int intra_op_threads = 0;  // 0: one per physical core
  std::size_t max_tokens = kDefaultMaxTokens;
  std::size_t memo_capacity = 16;
  std::size_t memo_max_text_bytes = 64 * 1024;
};

struct ModelFiles {
  std::filesystem::path model;      // the ONNX encoder
  std::filesystem::path tokenizer;  // its tokenizer.json
};

class OnnxEmbedder final : public Embedder {
 public:
  static Result<std::unique_ptr<OnnxEmbedder>> load(const ModelFiles& files,
                                                    const RunnerOptions& options);

  Result<std::vector<Embedding>> embed(std::span<const std::string> texts) const override;

  // The same without the memo: always one inference.
  Result<Embedding> infer(const std::string& text) const;

  const Tokenizer& tokenizer() const noexcept { return tokenizer_; }
  int intra_op_threads() const noexcept { return intra_op_threads_; }

  OnnxEmbedder(Tokenizer tokenizer, OnnxSession session, const RunnerOptions& options,
               int intra_op_threads);

 private:
  Tokenizer tokenizer_;
  OnnxSession session_;
  mutable EmbeddingMemo memo_;
  int intra_op_threads_;
};

}  // namespace qm::ai
