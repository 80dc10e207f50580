#pragma once

// The banned-term search: plain, case-sensitive substring matching of a fixed term list
// with the "first occurrence" of standard Aho-Corasick matching: the occurrence that ends
// first wins; of those ending at the same place the longest; of equal terms the lower
// position.

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "scanner/hyperscan_database.h"

namespace qm::scanner {

class TermMatcher {
 public:
  // The terms must outlive the matcher (the built-in list is constant data).
  static Result<TermMatcher, std::string> build(std::span<const std::string_view> terms);

  // The position of the winning term, or nullopt when the text holds none.
  std::optional<std::size_t> first(std::string_view text) const;

 private:
  TermMatcher(std::span<const std::string_view> terms, HyperscanDatabase db)
      : terms_(terms), db_(std::move(db)) {}

  std::span<const std::string_view> terms_;
  HyperscanDatabase db_;
};

}  // namespace qm::scanner
