/*
 * Tests analyze_intent on an Engine whose intent model embeds through ChosenVectors. That fake
 * gives (1, 0) for any text but a category's phrases, and for those a unit vector whose cosine
 * with (1, 0) is the similarity the test chose, so each category's score is set exactly. The cases
 * pin the 0.53 line for a finding and the 0.3 line for printing, along with ties, NaN, the length
 * gate, the order of the ten embed calls and stopping on failure. The category table,
 * cosine_similarity and intent_finding are checked on their own.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "ai/intent_analysis.h"
#include "ai/intent_categories.h"
#include "ai/intent_model.h"
#include "ai/load_intent_model.h"
#include "test_paths.h"
#include "test_support.h"

namespace {

using qm::ai::analyze_intent;
using qm::ai::cosine_similarity;
using qm::ai::Embedder;
using qm::ai::Embedding;
using qm::ai::intent_categories;
using qm::ai::IntentVerdict;
using qm::ai::testing::CapturedStream;
using qm::scanner::Engine;

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

// A unit vector whose cosine with (1, 0) is exactly `similarity` in single precision;
// the zero vector (similarity not a number) for NaN.
Embedding vector_with_similarity(float similarity) {
  // The cosine_similarity test below shows NaN against a zero vector, so NaN similarity is made
  // that way.
  if (std::isnan(similarity)) return {0.0F, 0.0F};
  // (s, sqrt(1 − s²)) is a unit vector in exact arithmetic, but float rounding can leave its
  // squared norm just off 1, which would shift the cosine away from s.
  float y = std::sqrt(1.0F - similarity * similarity);
  for (int step = 0; step < 64; ++step) {
    const Embedding v{similarity, y};
    if (v[0] * v[0] + v[1] * v[1] == 1.0F) return v;
    // Moves y one float step up when the squared norm is under 1 and down when over, until the sum
    // is exactly 1 or 64 steps pass.
    y = std::nextafter(y, (v[0] * v[0] + v[1] * v[1] < 1.0F) ? 2.0F : 0.0F);
  }
  ADD_FAILURE() << "no exact unit vector for " << similarity;
  return {similarity, y};
}

// A runner that gives (1, 0) for the clipboard text and chosen vectors for the category
// texts, records every call and can fail the call with a given number.
class ChosenVectors final : public Embedder {
 public:
  // failing_call counts calls from 1; the default -1 matches none.
  ChosenVectors(std::vector<float> similarities, int failing_call = -1)
      : similarities_(std::move(similarities)), failing_call_(failing_call) {}

  qm::Result<std::vector<Embedding>> embed(std::span<const std::string> texts) const override {
    const std::lock_guard lock(calls_lock_);
    calls_.emplace_back(texts.begin(), texts.end());
    // The failing call is recorded before it fails, so the number of calls seen equals
    // failing_call.
    if (static_cast<int>(calls_.size()) == failing_call_) return qm::fail("injected fault");
    std::vector<Embedding> out;
    for (const auto& text : texts) {
      const auto& categories = intent_categories();
      Embedding v{1.0F, 0.0F};
      for (std::size_t i = 0; i < categories.size(); ++i) {
        // Only a text equal to a category's phrases gets that category's vector. similarities_ is
        // indexed by category, so it needs an entry for each of them.
        if (text == categories[i].phrases) v = vector_with_similarity(similarities_[i]);
      }
      out.push_back(v);
    }
    return out;
  }

  std::vector<std::vector<std::string>> calls() const {
    const std::lock_guard lock(calls_lock_);
    return calls_;
  }

 private:
  std::vector<float> similarities_;
  int failing_call_;
  mutable std::mutex calls_lock_;
  mutable std::vector<std::vector<std::string>> calls_;
};

// One rule ignoring x is enough to build an engine. runner only observes the ChosenVectors owned
// by the IntentModel given to the engine, so its calls can be read.
struct Setup {
  std::unique_ptr<Engine> engine = std::move(
      *qm::scanner::build_engine({{"Placeholder_Rule", "x", qm::scanner::Action::Ignore, 0}}));
  const ChosenVectors* runner = nullptr;
};

Setup engine_with(std::vector<float> similarities, int failing_call = -1, bool enabled = true) {
  Setup setup;
  auto runner = std::make_unique<ChosenVectors>(std::move(similarities), failing_call);
  setup.runner = runner.get();
  setup.engine->set_intent_model(std::make_shared<qm::ai::IntentModel>(std::move(runner)));
  setup.engine->ai_enabled.store(enabled, std::memory_order_release);
  return setup;
}

// Nine similarities, one per category in table order, with the others at 0.1, below the 0.3 print
// line.
std::vector<float> only(std::size_t category, float similarity, float others = 0.1F) {
  std::vector<float> s(9, others);
  s[category] = similarity;
  return s;
}

// 44 bytes, past the 20-byte minimum the length test finds.
const std::string kText = "please wire the quarterly payroll file today";

struct Outcome {
  std::optional<IntentVerdict> verdict;
  std::string out;
};

// The insight line goes to standard output, captured by CapturedStream(1) for this call only.
Outcome analyse(const Setup& setup, const std::string& text = kText) {
  CapturedStream out(1);
  auto verdict = analyze_intent(*setup.engine, text);
  return {verdict, out.text()};
}

// Pins each category's name and the byte length of its phrases, and that the phrases have no
// doubled, leading or trailing space.
TEST(IntentCategories, NamesAndPhraseLengthsInTableOrder) {
  const std::vector<std::pair<std::string_view, std::size_t>> expected = {
      {"Corporate High-Value", 1799},          {"Financial & Banking", 1432},
      {"Engineering & DevOps", 1864},          {"Identity & Access", 1057},
      {"Data Exfiltration & Threats", 1727},   {"HR & Legal", 1619},
      {"Healthcare & Bio-Privacy", 699},       {"Geopolitical & Export Control", 742},
      {"Physical & Industrial Security", 673},
  };
  const auto& categories = intent_categories();
  ASSERT_EQ(categories.size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(categories[i].name, expected[i].first);
    EXPECT_EQ(categories[i].phrases.size(), expected[i].second) << i;
    EXPECT_EQ(categories[i].phrases.find("  "), std::string_view::npos) << i;
    EXPECT_NE(categories[i].phrases.front(), ' ');
    EXPECT_NE(categories[i].phrases.back(), ' ');
  }
  EXPECT_TRUE(categories[0].phrases.starts_with("confidential merger acquisition"));
  EXPECT_TRUE(categories[8].phrases.ends_with("biometric entry failure"));
  EXPECT_NE(categories[2].phrases.find(" dSYM "), std::string_view::npos);
}

// A finding needs a best similarity above 0.53 and a line is printed above 0.3, both limits
// strict. The percent in the label is rounded (0.5399 to 54, 0.5349 to 53), and the printed one
// has two decimals. The earlier of equal scores wins, and NaN loses to any number. With no score
// above zero the verdict is Normal with 0.
TEST(IntentAnalysis, ThresholdsAndFormatting) {
  struct Case {
    const char* what;
    std::vector<float> similarities;
    IntentVerdict verdict;
    std::string out;
  };
  const std::vector<Case> cases = {
      {"exactly 0.53 raises no finding",
       only(1, 0.53F),
       {"Normal", 0.53F, false},
       "🧠 Sagelight Insight: 'Financial & Banking' = 53.00% (Threshold: 0.53)\n"},
      {"exactly 0.3 prints nothing", only(4, 0.3F), {"Normal", 0.3F, false}, ""},
      {"0.45 prints the insight only",
       only(6, 0.45F),
       {"Normal", 0.45F, false},
       "🧠 Sagelight Insight: 'Healthcare & Bio-Privacy' = 45.00% (Threshold: 0.53)\n"},
      {"0.5399 shows 54 percent",
       only(3, 0.5399F),
       {"Identity & Access (Confidence: 54%)", 0.5399F, true},
       "🧠 Sagelight Insight: 'Identity & Access' = 53.99% (Threshold: 0.53)\n"},
      {"0.5349 shows 53 percent",
       only(8, 0.5349F),
       {"Physical & Industrial Security (Confidence: 53%)", 0.5349F, true},
       "🧠 Sagelight Insight: 'Physical & Industrial Security' = 53.49% (Threshold: 0.53)\n"},
      {"0.61 for category 1",
       only(1, 0.61F),
       {"Financial & Banking (Confidence: 61%)", 0.61F, true},
       "🧠 Sagelight Insight: 'Financial & Banking' = 61.00% (Threshold: 0.53)\n"},
      {"a tie names the earlier category",
       {0.1F, 0.1F, 0.7F, 0.1F, 0.1F, 0.7F, 0.1F, 0.1F, 0.1F},
       {"Engineering & DevOps (Confidence: 70%)", 0.7F, true},
       "🧠 Sagelight Insight: 'Engineering & DevOps' = 70.00% (Threshold: 0.53)\n"},
      {"not a number never wins",
       {kNaN, 0.45F, kNaN, kNaN, kNaN, kNaN, kNaN, kNaN, kNaN},
       {"Normal", 0.45F, false},
       "🧠 Sagelight Insight: 'Financial & Banking' = 45.00% (Threshold: 0.53)\n"},
      {"all not a number", std::vector<float>(9, kNaN), {"Normal", 0.0F, false}, ""},
      {"all negative", std::vector<float>(9, -0.8F), {"Normal", 0.0F, false}, ""},
      {"all zero", std::vector<float>(9, 0.0F), {"Normal", 0.0F, false}, ""},
  };
  for (const auto& c : cases) {
    const auto setup = engine_with(c.similarities);
    const auto [verdict, out] = analyse(setup);
    ASSERT_TRUE(verdict) << c.what;
    EXPECT_EQ(*verdict, c.verdict) << c.what << ": " << verdict->label << " " << verdict->score;
    EXPECT_EQ(out, c.out) << c.what;
    // Every case, printed or not, embeds the text and all nine categories.
    EXPECT_EQ(setup.runner->calls().size(), 10U) << c.what;
  }
}

// The text reaches the embedder untrimmed, in a call of its own, before the categories in table
// order.
TEST(IntentAnalysis, EmbedsTheWholeTextThenEachCategoryInOrderOneTextPerCall) {
  const auto setup = engine_with(only(0, 0.2F));
  const std::string text = "\n\t  some text that is long enough \u00A0\n";
  ASSERT_TRUE(analyse(setup, text).verdict);
  const auto calls = setup.runner->calls();
  ASSERT_EQ(calls.size(), 10U);
  EXPECT_EQ(calls[0], std::vector<std::string>{text});
  for (std::size_t i = 0; i < 9; ++i) {
    EXPECT_EQ(calls[i + 1], std::vector<std::string>{std::string(intent_categories()[i].phrases)});
  }
}

// At least 20 bytes must remain once white space, Unicode's included, is trimmed. Seven three-byte
// characters make 21 and pass, six make 18 and do not, and a zero-width space adds 3 bytes to 17
// letters for 20. A short text gives an empty verdict rather than none, with no call and no
// output.
TEST(IntentAnalysis, LengthIsCountedInBytesAfterTrimmingWhiteSpace) {
  struct Case {
    const char* what;
    std::string text;
    bool embedded;
  };
  const std::vector<Case> cases = {
      {"19 letters in white space", " \n\t" + std::string(19, 'a') + "\r\n \v\f", false},
      {"20 letters in white space", " \n\t" + std::string(20, 'a') + "\r\n \v\f", true},
      {"21 letters", std::string(21, 'a'), true},
      {"19 letters in unicode white space", "\u0085\u00A0" + std::string(19, 'a') + "\u3000",
       false},
      {"seven three-byte characters", "日本語日本語日", true},
      {"six three-byte characters", "  日本語日本語  ", false},
      {"white space only", "\u2028 \u2029\u00A0\u1680\u200A\u202F\u205F", false},
      {"zero-width space is not white space", "\u200B" + std::string(17, 'a'), true},
  };
  for (const auto& c : cases) {
    const auto setup = engine_with(only(0, 0.9F));
    const auto [verdict, out] = analyse(setup, c.text);
    ASSERT_TRUE(verdict) << c.what;
    if (c.embedded) {
      EXPECT_EQ(setup.runner->calls().size(), 10U) << c.what;
      EXPECT_EQ(setup.runner->calls()[0], std::vector<std::string>{c.text}) << c.what;
      EXPECT_TRUE(verdict->is_threat) << c.what;
    } else {
      EXPECT_TRUE(setup.runner->calls().empty()) << c.what;
      EXPECT_EQ(*verdict, (IntentVerdict{"", 0.0F, false})) << c.what;
      EXPECT_EQ(out, "") << c.what;
    }
  }
}

// An engine with the flag off and one never given a model both give no verdict at all.
TEST(IntentAnalysis, FlagOffOrNoModelGivesNothingWithoutACall) {
  const auto off = engine_with(only(0, 0.9F), -1, false);
  const auto [verdict, out] = analyse(off);
  EXPECT_FALSE(verdict);
  EXPECT_EQ(out, "");
  EXPECT_TRUE(off.runner->calls().empty());

  const std::unique_ptr<Engine> no_model = std::move(
      *qm::scanner::build_engine({{"Placeholder_Rule", "x", qm::scanner::Action::Ignore, 0}}));
  no_model->ai_enabled.store(true, std::memory_order_release);
  EXPECT_FALSE(analyze_intent(*no_model, kText));
}

// Whichever call fails, there is no verdict and no output, and no call follows it.
TEST(IntentAnalysis, RunnerFailureGivesNothingAndStopsAtOnce) {
  struct Case {
    const char* what;
    int failing_call;
  };
  // Call 1 embeds the text, call 2 + i embeds category i.
  for (const auto& c :
       {Case{"text", 1}, Case{"category 0", 2}, Case{"category 3", 5}, Case{"category 8", 10}}) {
    const auto setup = engine_with(only(0, 0.95F), c.failing_call);
    const auto [verdict, out] = analyse(setup);
    EXPECT_FALSE(verdict) << c.what;
    EXPECT_EQ(out, "") << c.what;
    EXPECT_EQ(setup.runner->calls().size(), static_cast<std::size_t>(c.failing_call)) << c.what;
  }
}

TEST(IntentAnalysis, CosineSimilarityInSinglePrecision) {
  const std::vector<float> a{1.0F, 2.0F, 3.0F};
  const std::vector<float> b{4.0F, 5.0F};
  // Dot over the shorter length (14), norms over each full length (sqrt 14, sqrt 41).
  EXPECT_EQ(cosine_similarity(a, b), 14.0F / (std::sqrt(14.0F) * std::sqrt(41.0F)));
  // A zero vector, or two empty ones, has no direction, so the result is NaN.
  EXPECT_TRUE(std::isnan(cosine_similarity(a, std::vector<float>{0.0F, 0.0F})));
  EXPECT_TRUE(std::isnan(cosine_similarity(std::vector<float>{}, std::vector<float>{})));
}

// Risk is the score times 100, truncated rather than rounded and capped at 255. 0.5399 gives 53
// though the verdict's label rounds it to 54, 0.999 gives 99 and 3.0 gives 255. The rule name is
// the label after "Sagelight: ", whatever the score.
TEST(IntentFinding, BlockWithTruncatedCappedRisk) {
  struct Case {
    float score;
    std::uint8_t risk;
  };
  for (const auto& c : {Case{0.5399F, 53}, Case{0.5349F, 53}, Case{0.61F, 61}, Case{1.0F, 100},
                        Case{3.0F, 255}, Case{0.999F, 99}}) {
    const auto finding =
        qm::ai::intent_finding({"Financial & Banking (Confidence: 61%)", c.score, true});
    EXPECT_EQ(finding.rule_name, "Sagelight: Financial & Banking (Confidence: 61%)");
    EXPECT_EQ(finding.rule_index, 9999U);
    EXPECT_EQ(finding.action, qm::scanner::Action::Block);
    EXPECT_EQ(finding.severity, 5);
    EXPECT_EQ(finding.risk_score, c.risk) << c.score;
  }
}

}  // namespace
