#pragma once

// The built-in rule table with which every start begins: 48 rules in a fixed order (a
// rule's position is its index), with the action and risk score each has at start.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "scanner/rule.h"

namespace qm::scanner {

struct RuleRow {
  std::string_view name;
  std::string_view pattern;
  Action action;
  std::uint8_t risk_score;
};

inline constexpr std::size_t kRuleListCapacity = 120;

extern const std::array<RuleRow, 48> DEFAULT_RULES;

// A new rule list holding the table, created with room for kRuleListCapacity rules.
std::vector<Rule> default_rules();

}  // namespace qm::scanner
