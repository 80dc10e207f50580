#pragma once

// Where the embedding tests find their inputs.

#include <filesystem>

namespace qm::ai::testing {

// The intent model's tokenizer file, kept with the tests.
inline std::filesystem::path bert_tokenizer_file() { return QM_BERT_TOKENIZER; }

// A model made for this test run by make_models.py.
inline std::filesystem::path test_model(const char* name) {
  return std::filesystem::path(QM_AI_MODELS_DIR) / name;
}

}  // namespace qm::ai::testing
