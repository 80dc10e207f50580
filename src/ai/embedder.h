#pragma once

// The sentence-embedding runner as the intent analysis sees it: a list of texts in, one
// unit-length vector per text out, in input order.

#include <span>
#include <string>
#include <vector>

#include "base/result.h"

namespace qm::ai {

using Embedding = std::vector<float>;

class Embedder {
 public:
  virtual ~Embedder() = default;
  // Safe to call from any thread; the caller waits for the result.
  virtual Result<std::vector<Embedding>> embed(std::span<const std::string> texts) const = 0;
};

}  // namespace qm::ai
