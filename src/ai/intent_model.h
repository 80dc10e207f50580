#pragma once

// The loaded embedding model of the intent analysis. Read-only once loaded; shared by
// the engine and the dashboard state and released with its last handle.

#include <memory>
#include <utility>

#include "ai/embedder.h"

namespace qm::ai {

class IntentModel {
 public:
  explicit IntentModel(std::unique_ptr<const Embedder> embedder) : embedder_(std::move(embedder)) {}

  const Embedder& embedder() const noexcept { return *embedder_; }

 private:
  std::unique_ptr<const Embedder> embedder_;
};

}  // namespace qm::ai
