#pragma once

// Rewriting a text for one finding, and the masked preview of a scanned text. Both work on
// the text's well-formed form (base/utf8.h), as scan does.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "scanner/engine.h"
#include "scanner/scan_match.h"

namespace qm::scanner {

// Characters of the masked text that a preview keeps; "..." always follows them.
inline constexpr std::size_t kPreviewChars = 20;

// The text with every match of the finding's rule replaced, by the rule's current action
// (read under the read lock): Redact -> "[{name}_REDACTED]", PasteWithMatch ->
// "[MATCH: {matched text}]"; any other action, or a finding that names no rule, gives an
// unchanged copy. Marks are inserted literally. A search that fails (a resource limit of
// the regex engine) fails closed: from where it began, the rest of the text becomes one
// "[{name}_REDACTED]".
std::string apply_action(const Engine& engine, std::string_view text, const ScanMatch& finding);

// The first kPreviewChars characters of `text` after every span matched by a rule finding
// (whatever its action) is masked, followed by "...". Overlapping spans, also through
// chains, form one region, masked by one "[{name}_REDACTED]" with the name of the finding
// that comes first in the list; spans that only touch stay separate. After a failed
// search, the rest of the text from where it began counts as one span of its finding;
// when it begins before the end of a region already out (earlier, bounded searches having
// cleared the text shown before it), that region grows over it. Takes no lock.
std::string make_preview(const Engine& engine, std::string_view text,
                         const std::vector<ScanMatch>& findings);

}  // namespace qm::scanner
