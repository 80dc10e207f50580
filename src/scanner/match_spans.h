#pragma once

// Successive matches of one rule pattern in a text: from the start the leftmost match,
// then the search resumes at its end, so the matches never overlap. An empty match right
// where the previous match ended is not reported, and after an empty match the search
// moves on by one character.

#include <cstddef>
#include <optional>
#include <string_view>
#include <vector>

#include "scanner/exact_regex.h"

namespace qm::scanner {

// Pulls the matches one at a time. `text` (well-formed UTF-8) and `regex` must outlive it.
class MatchCursor {
 public:
  MatchCursor(const ExactRegex& regex, std::string_view text)
      : regex_(&regex), text_(text), memo_(regex.new_memo()), last_end_(text.size() + 1) {}

  // The next match, or nullopt at the end (also when the regex engine failed, which
  // `failed()` then tells).
  std::optional<Span> next() noexcept;
  bool failed() const noexcept { return failed_; }

 private:
  const ExactRegex* regex_;
  std::string_view text_;
  LineRunMemo memo_;
  std::size_t from_ = 0;
  std::size_t last_end_;
  bool done_ = false;
  bool failed_ = false;
};

// Every match, in order.
std::vector<Span> all_matches(const ExactRegex& regex, std::string_view text);

}  // namespace qm::scanner
