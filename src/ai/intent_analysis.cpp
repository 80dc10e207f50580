/*
 * Scores a clipboard text against the threat categories by embedding the text and each category's
 * phrases, then keeping the highest cosine similarity. The verdict names the best category when
 * the score passes the flag threshold. intent_finding turns such a verdict into a blocking scan
 * match.
 */
#include "ai/intent_analysis.h"

#include <fmt/format.h>

#include <cmath>

#include "ai/intent_categories.h"
#include "ai/intent_model.h"
#include "base/console.h"
#include "base/utf8.h"

namespace qm::ai {
namespace {

// The first vector of an embedding of exactly `text`, or nothing on error.
std::optional<Embedding> embed_one(const Embedder& embedder, std::string text) {
  // The text is taken by value so that the one-element span can point at it.
  auto vectors = embedder.embed(std::span<const std::string>(&text, 1));
  if (!vectors || vectors->empty()) return std::nullopt;
  return std::move(vectors->front());
}

}  // namespace

float cosine_similarity(std::span<const float> a, std::span<const float> b) noexcept {
  // Example: a = (1, 0) and b = (0.6, 0.8) give 0.6 / (1 × 1) = 0.6.
  const std::size_t n = std::min(a.size(), b.size());
  float dot = 0.0F;
  for (std::size_t i = 0; i < n; ++i) dot += a[i] * b[i];
  float squares_a = 0.0F;
  for (const float v : a) squares_a += v * v;
  float squares_b = 0.0F;
  for (const float v : b) squares_b += v * v;
  return dot / (std::sqrt(squares_a) * std::sqrt(squares_b));
}

std::optional<IntentVerdict> analyze_intent(const scanner::Engine& engine, std::string_view text) {
  if (!engine.ai_enabled.load(std::memory_order_acquire)) return std::nullopt;
  const auto& model = engine.intent_model();
  if (!model) return std::nullopt;

  if (utf8::trim_white_space(text).size() < kMinIntentTextBytes) {
    // A text too short to embed still gets a non-threat verdict, unlike the empty result of a
    // disabled or failed analysis.
    return IntentVerdict{"", 0.0F, false};
  }
  // The whole text as read, not the trimmed one.
  const auto text_vector = embed_one(model->embedder(), std::string(text));
  if (!text_vector) return std::nullopt;

  // Starting at 0 means only a positive similarity wins; if none is positive, the name stays empty
  // and the verdict is "Normal" with score 0. Ties keep the earlier category.
  float best_score = 0.0F;
  std::string_view best_name;
  for (const auto& category : intent_categories()) {
    const auto category_vector = embed_one(model->embedder(), std::string(category.phrases));
    if (!category_vector) return std::nullopt;
    const float similarity = cosine_similarity(*text_vector, *category_vector);
    // A similarity that is not a number compares false and never wins.
    if (similarity > best_score) {
      best_score = similarity;
      best_name = category.name;
    }
  }

  const float percent = best_score * 100.0F;
  if (best_score > kIntentInsightThreshold) {
    console::out("🧠 Sagelight Insight: '{}' = {:.2f}% (Threshold: 0.53)", best_name, percent);
  }
  if (best_score > kIntentFlagThreshold) {
    // A score of 0.6123 gives "{name} (Confidence: 61%)".
    return IntentVerdict{fmt::format("{} (Confidence: {:.0f}%)", best_name, percent), best_score,
                         true};
  }
  return IntentVerdict{"Normal", best_score, false};
}

scanner::ScanMatch intent_finding(const IntentVerdict& verdict) {
  // A score of 0.537 gives 53.7, truncated to 53.
  const float risk = std::trunc(verdict.score * 100.0F);
  scanner::ScanMatch finding;
  finding.rule_name = "Sagelight: " + verdict.label;
  finding.rule_index = scanner::kIntentRuleIndex;
  finding.action = scanner::Action::Block;
  // Falls back to 5 when the Block action has no severity.
  finding.severity = scanner::severity(scanner::Action::Block).value_or(5);
  // `!(risk > 0)` also takes a score that is not a number.
  finding.risk_score =
      !(risk > 0.0F) ? 0 : (risk >= 255.0F ? 255 : static_cast<std::uint8_t>(risk));
  return finding;
}

}  // namespace qm::ai
