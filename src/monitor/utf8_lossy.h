#pragma once

// Bytes from another program shown as text.

#include <string>
#include <string_view>

namespace qm::monitor {

// `bytes` as UTF-8 text: each maximal ill-formed subsequence becomes one U+FFFD (the
// replacement character); well-formed parts are copied unchanged.
std::string utf8_lossy(std::string_view bytes);

}  // namespace qm::monitor
