#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "ai/embedder.h"

namespace qm::ai {

// Mean of the token rows of `hidden` ([tokens, width], row-major) over the tokens whose
// mask is set, then every value divided by the vector's Euclidean norm plus 1e-12.
Embedding mean_pool_normalized(std::span<const float> hidden, std::size_t width,
                               std::span<const std::int64_t> mask);

}  // namespace qm::ai
