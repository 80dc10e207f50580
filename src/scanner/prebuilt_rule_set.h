#pragma once

// The set database of the built-in rule table, compiled and serialized when the program is
// built (tools generate it from the same translator), so a normal start does not spend a
// second compiling it. Used only when its expressions equal the ones being built.

#include <span>
#include <string_view>

namespace qm::scanner {

struct PrebuiltRuleSet {
  std::span<const std::string_view> expressions;
  std::span<const unsigned int> flags;
  std::string_view database;  // empty when the build has none
};

PrebuiltRuleSet prebuilt_rule_set();

}  // namespace qm::scanner
