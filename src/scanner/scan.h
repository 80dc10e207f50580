#pragma once

// The scan of one text against the engine: tier 1, the rules whose pattern matches (one
// finding per matching rule that is not set to Ignore, ordered by severity, then risk), and
// tier 2, the first banned term (one Block finding, appended after the rule findings).

#include <string_view>
#include <vector>

#include "scanner/engine.h"
#include "scanner/scan_match.h"

namespace qm::scanner {

inline constexpr std::uint8_t kBannedTermRisk = 100;

enum class TermLine { Print, Quiet };

// `text` is UTF-8 (an ill-formed text is scanned as its repair, base/utf8.h). Prints
// "⚡ Tier 2 (Aho-Corasick) match: '{}'" when tier 2 finds a term, unless Quiet. Takes the
// rule list's read lock once, for the rule lookups and the sort only.
std::vector<ScanMatch> scan(const Engine& engine, std::string_view text,
                            TermLine term_line = TermLine::Print);

// Stable sort: higher severity first, then higher risk; equal findings keep their order.
void sort_matches(std::vector<ScanMatch>& matches);

}  // namespace qm::scanner
