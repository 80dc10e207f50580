#pragma once

// The third detection tier: how close a clipboard text comes in meaning to the nine
// threat categories, and the finding it raises.

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "scanner/engine.h"
#include "scanner/scan_match.h"

namespace qm::ai {

inline constexpr std::size_t kMinIntentTextBytes = 20;
// Both thresholds are single-precision values compared in single precision.
inline constexpr float kIntentInsightThreshold = 0.3F;
inline constexpr float kIntentFlagThreshold = 0.53F;

struct IntentVerdict {
  std::string label;
  float score = 0.0F;  // the best similarity found
  bool is_threat = false;

  friend bool operator==(const IntentVerdict&, const IntentVerdict&) = default;
};

// Nothing when the engine's intent flag is off, when it holds no model or when an
// embedding fails; otherwise the verdict of the closest category. Texts shorter than
// kMinIntentTextBytes once White_Space is trimmed from both ends are not embedded.
// Prints the insight line on standard output for a best similarity above 0.3.
std::optional<IntentVerdict> analyze_intent(const scanner::Engine& engine, std::string_view text);

// Cosine similarity in single precision, sums in index order; no guard against a zero
// norm (the result is then not a number). The dot product runs over the shorter length.
float cosine_similarity(std::span<const float> a, std::span<const float> b) noexcept;

// The Block finding of a threat verdict: "Sagelight: {label}", rule index 9999,
// severity 5, risk the score times 100 truncated and capped at 255.
scanner::ScanMatch intent_finding(const IntentVerdict& verdict);

}  // namespace qm::ai
