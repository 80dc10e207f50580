#pragma once

#include <string>
#include <string_view>

namespace qm::platform {

// `bytes` as valid UTF-8: each maximal ill-formed subsequence (as the Unicode standard
// defines it for U+FFFD substitution) becomes one U+FFFD; everything else, NUL bytes
// included, is kept byte for byte. Clipboard owners may label any bytes as UTF-8, and the
// digest and the scan must both see the same, well-formed text.
// Well-formed input (the usual case) is handed back without a copy.
std::string to_valid_utf8(std::string bytes);

}  // namespace qm::platform
