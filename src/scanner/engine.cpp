/*
 * Holds the shared engine's compiled patterns and banned-term matcher, and guards the live rule
 * list with a read/write lock. Copies of the list are taken under the shared lock, and action
 * changes are made under the exclusive lock.
 */
#include "scanner/engine.h"

#include <mutex>

#include "base/console.h"
#include "scanner/banned_terms.h"
#include "scanner/prebuilt_rule_set.h"

namespace qm::scanner {

// rule_count_ is read from rules_ rather than from the moved-from parameter. This works because
// rules_ is declared before rule_count_, so it is already filled when rule_count_ is initialized.
Engine::Engine(std::vector<Rule> rules, CompiledRules compiled, TermMatcher term_matcher,
               std::span<const std::string_view> banned_terms)
    : compiled_(std::move(compiled)),
      rules_(std::move(rules)),
      rule_count_(rules_.size()),
      term_matcher_(std::move(term_matcher)),
      banned_terms_(banned_terms) {}

Engine::~Engine() = default;

std::vector<Rule> Engine::get_rules() const {
  const std::shared_lock read(rules_lock_);
  std::vector<Rule> copy;
  copy.reserve(rules_.size());
  copy.insert(copy.end(), rules_.begin(), rules_.end());
  return copy;
}

void Engine::update_rule(std::uint64_t index, Action action) {
  const std::unique_lock write(rules_lock_);
  if (index >= rules_.size()) return;
  Rule& rule = rules_[index];
  rule.action = action;
  // The flag is raised while the write lock is still held, so a reader that sees it and then takes
  // the read lock finds the new action.
  rescan_requested.store(true, std::memory_order_release);
  console::out("🔄 Rule '{}' (idx {}) updated to {}", rule.name, index, action_name(action));
}

Result<std::unique_ptr<Engine>, EngineError> build_engine(std::vector<Rule> rules,
                                                          std::uint32_t exact_match_limit) {
  // Patterns are passed in rule order, so set match i and regex(i) both refer to rules[i].
  std::vector<std::string> patterns;
  patterns.reserve(rules.size());
  for (const Rule& rule : rules) patterns.push_back(rule.pattern);

  Result<CompiledRules, RuleCompileError> compiled =
      CompiledRules::build(patterns, prebuilt_rule_set(), exact_match_limit);
  if (!compiled) {
    const RuleCompileError& e = compiled.error();
    return Unexpected{EngineError{e.whole_set ? "FATAL: Invalid Regex" : "Invalid Regex", e.cause}};
  }
  patterns.clear();

  const std::span<const std::string_view> terms(BANNED_TERMS);
  Result<TermMatcher, std::string> term_matcher = TermMatcher::build(terms);
  if (!term_matcher) return Unexpected{EngineError{"Failed to build AC", term_matcher.error()}};

  return std::make_unique<Engine>(std::move(rules), std::move(*compiled), std::move(*term_matcher),
                                  terms);
}

}  // namespace qm::scanner
