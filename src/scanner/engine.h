#pragma once

// The shared detection engine: compiled rule patterns, banned terms, the live rule list
// behind a read/write lock, the intent model handle and the two cross-thread flags.
// Built once at start, shared by std::shared_ptr, never copied.

#include <atomic>
#include <cstdint>
#include <memory>
#include <shared_mutex>
#include <string>
#include <vector>

#include "base/result.h"
#include "scanner/rule.h"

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
  explicit Engine(std::vector<Rule> rules);
  Engine(const Engine&) = delete;
  Engine& operator=(const Engine&) = delete;
  ~Engine();

  // A copy of the live rule list, taken under the read lock.
  std::vector<Rule> get_rules() const;

  // Sets the action of rule `index` and raises `rescan_requested`; prints the change
  // while the write lock is held. An index past the end changes and prints nothing.
  void update_rule(std::uint64_t index, Action action);

  std::size_t rule_count() const noexcept { return rule_count_; }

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
  mutable std::shared_mutex rules_lock_;  // guards rules_; only actions ever change
  std::vector<Rule> rules_;
  std::size_t rule_count_;
  std::shared_ptr<ai::IntentModel> intent_model_;
};

// Compiles the rule patterns and the banned-term automaton over `rules` (taken over).
Result<std::unique_ptr<Engine>, EngineError> build_engine(std::vector<Rule> rules);

}  // namespace qm::scanner
