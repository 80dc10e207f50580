#pragma once

#include <string>
#include <string_view>

namespace qm {

// The quoted debug form of a text, as error causes and messages show it: in double quotes,
// with quotes, backslashes and control characters (C0, DEL, C1) escaped, so it always
// stays on one line. "a\nb" becomes "\"a\\nb\"", a byte 0x01 "\\u{1}".
std::string debug_quoted(std::string_view text);

}  // namespace qm
