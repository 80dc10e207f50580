#pragma once

#include <cstdint>
#include <string>

#include "scanner/rule.h"

namespace qm::scanner {

// Rule index of a banned-term finding: this base plus the term's position.
inline constexpr std::uint64_t kBannedTermIndexBase = 9000;
// Rule index of the intent-analysis finding.
inline constexpr std::uint64_t kIntentRuleIndex = 9999;

// One finding of a scan.
struct ScanMatch {
  std::string rule_name;
  std::uint64_t rule_index = 0;
  Action action = Action::Warn;  // never Ignore
  std::uint8_t severity = 0;
  std::uint8_t risk_score = 0;

  friend bool operator==(const ScanMatch&, const ScanMatch&) = default;
};

}  // namespace qm::scanner
