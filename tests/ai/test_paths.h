#pragma once

// Where the embedding tests find their inputs.

#include <cstdlib>
#include <filesystem>

namespace qm::ai::testing {

// A file of the shared BERT tokenizer fixture; the shared folder lies beside the source
// tree or beside one of its parents.
inline std::filesystem::path bert_fixture(const char* name) {
  const char* root = std::getenv("QM_SOURCE_DIR");
  auto dir = std::filesystem::absolute(root ? root : ".");
  for (; dir.has_relative_path(); dir = dir.parent_path()) {
    const auto candidate = dir.parent_path() / "shared" / "fixtures" / "bert-uncased" / name;
    if (std::filesystem::exists(candidate)) return candidate;
  }
  return name;
}

// A model made for this test run by make_models.py.
inline std::filesystem::path test_model(const char* name) {
  return std::filesystem::path(QM_AI_MODELS_DIR) / name;
}

}  // namespace qm::ai::testing
