#pragma once

// The compiled rule patterns: one Hyperscan database of all patterns for the one-pass set
// test, and one exact regex per rule that confirms the set test's answers and finds spans.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "scanner/exact_regex.h"
#include "scanner/hyperscan_database.h"
#include "scanner/pattern_translator.h"
#include "scanner/prebuilt_rule_set.h"

namespace qm::scanner {

// Why the rule patterns could not be compiled: `whole_set` when the pattern set failed
// (including any syntax error), otherwise the failure of one rule's own pattern.
struct RuleCompileError {
  bool whole_set = true;
  std::string cause;
};

class CompiledRules {
 public:
  // `prebuilt` is used for the set when it was built from the same expressions;
  // `match_limit` is that of the exact patterns (exact_regex.h).
  static Result<CompiledRules, RuleCompileError> build(const std::vector<std::string>& patterns,
                                                       const PrebuiltRuleSet& prebuilt,
                                                       std::uint32_t match_limit = kNoMatchLimit);

  // The indices of the rules whose pattern matches somewhere in `text` (valid UTF-8),
  // ascending.
  std::vector<std::size_t> matching(std::string_view text) const;

  std::size_t size() const noexcept { return regexes_.size(); }
  // Rule `index`'s exact pattern; index < size().
  const ExactRegex& regex(std::size_t index) const;

 private:
  CompiledRules(HyperscanDatabase set, std::vector<ExactRegex> regexes,
                std::vector<bool> exact_in_set)
      : set_(std::move(set)),
        regexes_(std::move(regexes)),
        exact_in_set_(std::move(exact_in_set)) {}

  HyperscanDatabase set_;
  std::vector<ExactRegex> regexes_;
  std::vector<bool> exact_in_set_;  // the set's form of rule i is its exact pattern
};

// The set test's Hyperscan expressions for translated patterns, in rule order.
std::vector<HyperscanDatabase::Expression> set_expressions(
    const std::vector<TranslatedPattern>& translated);

}  // namespace qm::scanner
