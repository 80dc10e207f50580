#pragma once

// The nine threat categories of the intent analysis, in table order (the order decides
// ties). Each `phrases` is one run of keywords embedded as a single text.

#include <array>
#include <string_view>

namespace qm::ai {

struct IntentCategory {
  std::string_view name;
  std::string_view phrases;
};

const std::array<IntentCategory, 9>& intent_categories();

}  // namespace qm::ai
