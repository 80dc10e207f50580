#include "scanner/term_matcher.h"

#include <cstdlib>

namespace qm::scanner {

Result<TermMatcher, std::string> TermMatcher::build(std::span<const std::string_view> terms) {
  if (terms.empty()) return Unexpected{std::string("the term list is empty")};
  for (std::size_t i = 0; i < terms.size(); ++i) {
    if (terms[i].empty()) return Unexpected{"term " + std::to_string(i) + " is empty"};
  }
  Result<HyperscanDatabase, std::string> db =
      HyperscanDatabase::compile_literals({terms.begin(), terms.end()}, 0);
  if (!db) return Unexpected{db.error()};
  return TermMatcher(terms, std::move(*db));
}

std::optional<std::size_t> TermMatcher::first(std::string_view text) const {
  // The engine does not promise to report in order of end offset, so the first report
  // only bounds the answer: every occurrence that ends no later lies inside the prefix up
  // to it, and a second, complete pass over that prefix finds the winner among them.
  std::optional<std::size_t> bound;
  const bool scanned = db_.scan(text, [&](unsigned int, std::size_t end) {
    bound = end;
    return false;
  });
  if (!scanned) std::abort();  // scratch or engine failure: no safe answer exists
  if (!bound) return std::nullopt;

  struct Best {
    std::size_t end = 0;
    std::size_t length = 0;
    std::size_t position = 0;
  };
  std::optional<Best> best;
  const bool rescanned = db_.scan(text.substr(0, *bound), [&](unsigned int id, std::size_t end) {
    const Best candidate{end, terms_[id].size(), id};
    const bool better =
        !best || candidate.end < best->end ||
        (candidate.end == best->end &&
         (candidate.length > best->length ||
          (candidate.length == best->length && candidate.position < best->position)));
    if (better) best = candidate;
    return true;
  });
  if (!rescanned || !best) std::abort();
  return best->position;
}

}  // namespace qm::scanner
