#pragma once

// One rule pattern compiled for exact matching: PCRE2 in UTF mode, JIT-compiled (required:
// without JIT some patterns lose their linear running time, so compilation fails
// instead). Searches may run from any thread; each thread has its own match state.

#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

#include <cstddef>
#include <cstdint>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "scanner/pattern_translator.h"

namespace qm::scanner {

// A match as byte offsets [start, end) of valid UTF-8 text.
struct Span {
  std::size_t start = 0;
  std::size_t end = 0;
  friend bool operator==(const Span&, const Span&) = default;
};

// What successive searches of one pattern over one text have learnt: for each branch that
// begins with a run of "." (TranslatedPattern::line_run_sites), a stretch of positions
// from which it is known to fail. Valid for one text and one pattern only.
class LineRunMemo {
 public:
  struct Stretch {
    std::size_t from = 1;  // empty while from > to
    std::size_t to = 0;
  };
  std::vector<Stretch> dead;
};

// PCRE2's match limit for the exact searches: lifted, as linear running time comes from the
// patterns themselves. A lower one makes searches fail, as tests of failure handling need.
inline constexpr std::uint32_t kNoMatchLimit = std::numeric_limits<std::uint32_t>::max();

class ExactRegex {
 public:
  // `pattern` is a translated pattern (pattern_translator.h).
  static Result<ExactRegex, std::string> compile(const TranslatedPattern& pattern,
                                                 std::uint32_t match_limit = kNoMatchLimit);

  // A memo for a run of searches of this pattern over one text.
  LineRunMemo new_memo() const { return LineRunMemo{std::vector<LineRunMemo::Stretch>(sites_)}; }

  // The leftmost-first match that starts at or after `from` (a character boundary of
  // `text`, which must be valid UTF-8). An engine error (a resource limit; the limits are
  // set so the rule table cannot reach them) is reported as `failed`.
  struct Search {
    std::optional<Span> match;
    bool failed = false;
  };
  // `memo` (from new_memo(), for this same text) carries what earlier searches learnt.
  // With `latest_start`, only a match that starts at or before it is looked for.
  Search find(std::string_view text, std::size_t from, LineRunMemo& memo,
              std::optional<std::size_t> latest_start = std::nullopt) const noexcept;
  // A single search.
  Search find(std::string_view text, std::size_t from) const;

 private:
  struct CodeFree {
    void operator()(pcre2_code* code) const noexcept { pcre2_code_free(code); }
  };
  ExactRegex(pcre2_code* code, std::uint32_t sites, std::uint32_t match_limit)
      : code_(code), sites_(sites), match_limit_(match_limit) {}
  std::unique_ptr<pcre2_code, CodeFree> code_;
  std::uint32_t sites_ = 0;
  std::uint32_t match_limit_ = kNoMatchLimit;
};

}  // namespace qm::scanner
