#pragma once

#include <string_view>

namespace qm::gui {

// Well-formed UTF-8: no overlong forms, surrogates or code points past U+10FFFF.
bool is_valid_utf8(std::string_view text) noexcept;

// `text` without the Unicode white space (the White_Space property) at both of its ends.
// `text` must be valid UTF-8.
std::string_view trim_white_space(std::string_view text) noexcept;

}  // namespace qm::gui
