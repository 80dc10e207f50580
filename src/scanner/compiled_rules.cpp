#include "scanner/compiled_rules.h"

#include <fmt/format.h>

#include <cstdlib>

namespace qm::scanner {
namespace {

// The set database for `expressions`: the one built with the program when it was built
// from the same expressions and loads on this CPU, otherwise compiled now.
Result<HyperscanDatabase, std::string> set_database(
    const std::vector<HyperscanDatabase::Expression>& expressions,
    const PrebuiltRuleSet& prebuilt) {
  bool same = !prebuilt.database.empty() && prebuilt.expressions.size() == expressions.size();
  for (std::size_t i = 0; same && i < expressions.size(); ++i) {
    same = prebuilt.expressions[i] == expressions[i].pattern &&
           prebuilt.flags[i] == expressions[i].flags;
  }
  if (same) {
    Result<HyperscanDatabase, std::string> loaded =
        HyperscanDatabase::deserialize(prebuilt.database);
    if (loaded) return loaded;
  }
  return HyperscanDatabase::compile(expressions);
}

}  // namespace

std::vector<HyperscanDatabase::Expression> set_expressions(
    const std::vector<TranslatedPattern>& translated) {
  std::vector<HyperscanDatabase::Expression> expressions;
  expressions.reserve(translated.size());
  for (const TranslatedPattern& t : translated) {
    unsigned int flags = HS_FLAG_UTF8 | HS_FLAG_UCP | HS_FLAG_SINGLEMATCH | HS_FLAG_ALLOWEMPTY;
    if (!t.hyperscan_exact) flags |= HS_FLAG_PREFILTER;
    expressions.push_back({t.hyperscan, flags});
  }
  return expressions;
}

Result<CompiledRules, RuleCompileError> CompiledRules::build(
    const std::vector<std::string>& patterns, const PrebuiltRuleSet& prebuilt,
    std::uint32_t match_limit) {
  std::vector<TranslatedPattern> translated;
  translated.reserve(patterns.size());
  for (std::size_t i = 0; i < patterns.size(); ++i) {
    Result<TranslatedPattern, std::string> t = translate_pattern(patterns[i]);
    if (!t) return Unexpected{RuleCompileError{true, fmt::format("pattern {}: {}", i, t.error())}};
    translated.push_back(std::move(*t));
  }
  Result<HyperscanDatabase, std::string> set = set_database(set_expressions(translated), prebuilt);
  if (!set) return Unexpected{RuleCompileError{true, set.error()}};

  std::vector<ExactRegex> regexes;
  regexes.reserve(patterns.size());
  std::vector<bool> exact_in_set;
  exact_in_set.reserve(patterns.size());
  for (const TranslatedPattern& t : translated) exact_in_set.push_back(t.hyperscan_exact);
  for (std::size_t i = 0; i < translated.size(); ++i) {
    Result<ExactRegex, std::string> regex = ExactRegex::compile(translated[i], match_limit);
    if (!regex) {
      return Unexpected{RuleCompileError{false, fmt::format("pattern {}: {}", i, regex.error())}};
    }
    regexes.push_back(std::move(*regex));
  }
  return CompiledRules(std::move(*set), std::move(regexes), std::move(exact_in_set));
}

std::vector<std::size_t> CompiledRules::matching(std::string_view text) const {
  std::vector<bool> reported(regexes_.size(), false);
  const bool scanned = set_.scan(text, [&](unsigned int id, std::size_t) {
    reported[id] = true;
    return true;
  });
  if (!scanned) std::abort();  // scratch or engine failure: no safe answer exists

  // An answer of the set counts as it is where the set holds the rule's exact language;
  // any other is confirmed by the rule's exact pattern first. An exact search that fails
  // on a resource limit counts as a match: a limit must never hide a finding.
  std::vector<std::size_t> matches;
  for (std::size_t i = 0; i < reported.size(); ++i) {
    if (!reported[i]) continue;
    if (exact_in_set_[i]) {
      matches.push_back(i);
      continue;
    }
    const ExactRegex::Search search = regexes_[i].find(text, 0);
    if (search.match || search.failed) matches.push_back(i);
  }
  return matches;
}

const ExactRegex& CompiledRules::regex(std::size_t index) const {
  if (index >= regexes_.size()) std::abort();  // broken invariant: no such rule
  return regexes_[index];
}

}  // namespace qm::scanner
