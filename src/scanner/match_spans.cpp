/*
 * Walks the exact-regex matches of one text in order, reusing one line-run memo across the
 * searches.
 */
#include "scanner/match_spans.h"

#include "base/utf8.h"

namespace qm::scanner {

std::optional<Span> MatchCursor::next_before(std::optional<std::size_t> bound) noexcept {
  const bool bounded = bound && *bound <= text_.size();
  while (!done_ && from_ <= text_.size()) {
    if (bounded && from_ >= *bound) return std::nullopt;
    // A bound b becomes a latest start of b-1, so only matches starting before b are found; a
    // bound of 10 allows starts up to 9.
    const std::optional<std::size_t> latest_start =
        bounded ? std::optional<std::size_t>(*bound - 1) : std::nullopt;
    const ExactRegex::Search search = regex_->find(text_, from_, memo_, latest_start);
    if (bounded && !search.failed && !search.match) return std::nullopt;
    if (search.failed) failed_at_ = from_;
    if (search.failed || !search.match) break;
    const Span span = *search.match;
    // An empty match steps past one UTF-8 character, so the next search starts on a character
    // boundary and the loop always advances. An empty match at the previous match's end is
    // skipped.
    const bool empty = span.start == span.end;
    if (!empty) {
      from_ = span.end;
    } else if (span.end >= text_.size()) {
      done_ = true;
    } else {
      from_ = span.end + utf8::prefix_bytes(text_.substr(span.end), 1);
    }
    if (empty && span.start == last_end_) continue;
    last_end_ = span.end;
    return span;
  }
  done_ = true;
  return std::nullopt;
}

std::vector<Span> all_matches(const ExactRegex& regex, std::string_view text) {
  std::vector<Span> spans;
  MatchCursor cursor(regex, text);
  while (const std::optional<Span> span = cursor.next()) spans.push_back(*span);
  return spans;
}

}  // namespace qm::scanner
