#pragma once

// One ONNX Runtime inference session of a BERT-style encoder on the CPU: token ids in,
// the last hidden state of every token out.

#include <cstddef>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

#include "ai/ort_handles.h"
#include "ai/wordpiece.h"
#include "base/result.h"

namespace qm::ai {

// Row-major [tokens, width] values of the encoder's output for one text.
struct HiddenStates {
  std::vector<float> values;
  std::size_t tokens = 0;
  std::size_t width = 0;
};

class OnnxSession {
 public:
  // `intra_op_threads` workers share each inference; operators run one after another.
  static Result<OnnxSession> open(const std::filesystem::path& model, int intra_op_threads);

  // Runs the encoder on one text's ids (attention on every token, segment 0). The
  // calling thread waits while the session's own threads compute.
  Result<HiddenStates> run(std::span<const TokenId> ids) const;

 private:
  OnnxSession(ort::EnvPtr env, ort::SessionPtr session, ort::MemoryInfoPtr memory,
              std::vector<std::string> input_names);

  ort::EnvPtr env_;
  ort::SessionPtr session_;
  ort::MemoryInfoPtr memory_;
  std::vector<std::string> input_names_;  // those of ours the model takes, in its order
};

}  // namespace qm::ai
