#pragma once

// Translates a rule pattern from the rule dialect (Rust-regex-like syntax with Unicode
// semantics: "\d" any decimal digit, "\s" any White_Space character, "." anything but a
// line feed, "\b" a boundary of Unicode word characters, "(?i)" simple case folding) into
// the two engines' own syntax, with every class spelt out as explicit code points so
// neither engine's own Unicode tables or case rules decide anything:
//   - an exact PCRE2 pattern (UTF mode), linear in the text length for the rule table;
//   - a Hyperscan pattern for the one-pass set test: the same language where it can be
//     said exactly, otherwise a superset (word boundaries dropped, classes with many
//     non-ASCII members widened to all of non-ASCII), flagged as such.

#include <cstdint>
#include <string>
#include <string_view>

#include "base/result.h"

namespace qm::scanner {

struct TranslatedPattern {
  std::string pcre2;
  std::string hyperscan;
  // False when the Hyperscan form matches more texts than the rule does.
  bool hyperscan_exact = true;
  // Branches of the PCRE2 form that begin with a run of "." and carry callouts
  // 2k+1 (entered at a position) and 2k+2 (failed there), k < line_run_sites: a branch
  // that fails at a position fails at every later position of the same line, so the
  // matcher remembers that and keeps such patterns linear (exact_regex.h).
  std::uint32_t line_run_sites = 0;
};

// `linear_time` false leaves out the rewrites that keep matching linear ("(*SKIP)" after
// runs, line-run callouts); the plain form serves as the reference in tests.
struct TranslateOptions {
  bool linear_time = true;
};

// The error is a description of the syntax problem with its byte offset.
Result<TranslatedPattern, std::string> translate_pattern(std::string_view pattern,
                                                         TranslateOptions options = {});

}  // namespace qm::scanner
