#pragma once

// The shared detection engine: compiled rule patterns, banned terms, the live rule list
// behind a read/write lock, the intent model handle and the two cross-thread flags.
// Built once at start, shared by std::shared_ptr, never copied.

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <shared_mutex>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "scanner/compiled_rules.h"
#include "scanner/rule.h"
#include "scanner/term_matcher.h"

namespace qm::ai {
class IntentModel;
}

namespace qm::scanner {

// A construction failure: the fixed message ("FATAL: Invalid Regex", "Invalid Regex",
// "Failed to build AC") and the cause; printed as "{message}: {cause}".
struct EngineError {
  std::string message;
  std::string cause;
};

class Engine {
 public:
  Engine(std::vector<Rule> rules, CompiledRules compiled, TermMatcher term_matcher,
         std::span<const std::string_view> banned_terms);
  Engine(const Engine&) = delete;
  Engine& operator=(const Engine&) = delete;
  ~Engine();

  // A copy of the live rule list, taken under the read lock.
  std::vector<Rule> get_rules() const;

  // Sets the action of rule `index` and raises `rescan_requested`; prints the change
  // while the write lock is held. An index past the end changes and prints nothing.
  void update_rule(std::uint64_t index, Action action);

  // Runs `read(rules)` with the live rule list under the read lock, and returns its result.
  template <class Read>
  auto with_rules(Read&& read) const {
    const std::shared_lock lock(rules_lock_);
    return read(static_cast<const std::vector<Rule>&>(rules_));
  }

  std::size_t rule_count() const noexcept { return rule_count_; }

  // The set test: the indices of the rules whose pattern matches somewhere in `text`
  // (valid UTF-8), ascending. Takes no lock.
  std::vector<std::size_t> matching_rules(std::string_view text) const {
    return compiled_.matching(text);
  }
  // The exact pattern of rule `index` (< rule_count()), for spans and rewriting.
  const ExactRegex& rule_regex(std::size_t index) const { return compiled_.regex(index); }

  // The position of the banned term that the text holds first, if any.
  std::optional<std::size_t> first_banned_term(std::string_view text) const {
    return term_matcher_.first(text);
  }
  std::span<const std::string_view> banned_terms() const noexcept { return banned_terms_; }

  const std::shared_ptr<ai::IntentModel>& intent_model() const noexcept { return intent_model_; }
  // Given once by the application's construction, before the engine is shared.
  void set_intent_model(std::shared_ptr<ai::IntentModel> model) {
    intent_model_ = std::move(model);
  }

  // Raised by update_rule (release); taken by the monitor with exchange(false, acq_rel).
  std::atomic<bool> rescan_requested{false};
  // The intent-analysis switch: stored by the dashboard (release), loaded with acquire.
  std::atomic<bool> ai_enabled{false};

 private:
  CompiledRules compiled_;
  mutable std::shared_mutex rules_lock_;  // guards rules_; only actions ever change
  std::vector<Rule> rules_;
  std::size_t rule_count_;
  std::shared_ptr<ai::IntentModel> intent_model_;
  TermMatcher term_matcher_;
  std::span<const std::string_view> banned_terms_;
};

// Compiles the rule patterns and the banned-term automaton over `rules` (taken over).
// `exact_match_limit` is the match limit of the rules' exact patterns (exact_regex.h).
Result<std::unique_ptr<Engine>, EngineError> build_engine(
    std::vector<Rule> rules, std::uint32_t exact_match_limit = kNoMatchLimit);

}  // namespace qm::scanner
