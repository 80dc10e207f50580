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
  // `failed_at()` then tells).
  std::optional<Span> next() noexcept { return next_before(std::nullopt); }
  // The next match if it starts before `bound`, otherwise nullopt and the cursor stays
  // where it was, so a later call with a farther bound finds that match.
  std::optional<Span> next_before(std::optional<std::size_t> bound) noexcept;
  // After a search failed (a resource limit of the regex engine): where it began. From
  // there to the end, the text is unsearched.
  std::optional<std::size_t> failed_at() const noexcept { return failed_at_; }

 private:
  const ExactRegex* regex_;
  std::string_view text_;
  LineRunMemo memo_;
  std::size_t from_ = 0;
  std::size_t last_end_;
  bool done_ = false;
  std::optional<std::size_t> failed_at_;
};

// Every match, in order, up to a failed search.
std::vector<Span> all_matches(const ExactRegex& regex, std::string_view text);

}  // namespace qm::scanner
