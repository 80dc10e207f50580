/*
 * Averages the masked token rows of the encoder output into one vector, then scales that vector to
 * unit length.
 */
#include "ai/pooling.h"

#include <algorithm>
#include <cmath>

namespace qm::ai {

Embedding mean_pool_normalized(std::span<const float> hidden, std::size_t width,
                               std::span<const std::int64_t> mask) {
  Embedding pooled(width, 0.0F);
  float weight = 0.0F;
  // The rows counted are the fewer of the mask entries and the whole rows; a width of 0 gives an
  // empty vector.
  const std::size_t tokens = width == 0 ? 0 : std::min(mask.size(), hidden.size() / width);
  for (std::size_t t = 0; t < tokens; ++t) {
    if (mask[t] == 0) continue;
    const float m = static_cast<float>(mask[t]);
    weight += m;
    for (std::size_t j = 0; j < width; ++j) pooled[j] += hidden[t * width + j] * m;
  }
  // An all-masked text gives the zero vector rather than a division by zero.
  const float divisor = std::max(weight, 1e-9F);
  float squares = 0.0F;
  for (float& v : pooled) {
    v /= divisor;
    squares += v * v;
  }
  const float scale = std::sqrt(squares) + 1e-12F;
  for (float& v : pooled) v /= scale;
  // Rows [1, 3] and [3, 5] with mask [1, 1] average to [2, 4]; its norm is about 4.472, giving
  // about [0.447, 0.894].
  return pooled;
}

}  // namespace qm::ai
