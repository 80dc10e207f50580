#pragma once

// UTF-8 <-> code points and the few Unicode character classes the tokenizer and the
// intent analysis need.

#include <string>
#include <string_view>

namespace qm::ai {

inline constexpr char32_t kReplacementChar = U'\uFFFD';

// Every byte that does not start a well-formed UTF-8 sequence becomes U+FFFD.
std::u32string decode_utf8(std::string_view text);

void append_utf8(std::string& out, char32_t code_point);
std::string encode_utf8(std::u32string_view text);

// The Unicode White_Space property (tab, line feed, vertical tab, form feed, carriage
// return, space, next line, no-break space, the typographic spaces, line and paragraph
// separators, ideographic space).
bool is_white_space(char32_t c) noexcept;

// `text` without White_Space characters at either end.
std::string_view trim_white_space(std::string_view text) noexcept;

}  // namespace qm::ai
