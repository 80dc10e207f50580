#pragma once

// UTF-8 as the program meets it: clipboard owners, child processes and database rows may
// hand over any bytes, so every text from outside is checked or repaired here before it
// is matched, counted, stored or shown. Repair follows the Unicode standard's
// "substitution of maximal subparts": each maximal ill-formed subsequence becomes one
// U+FFFD, and everything well-formed (NUL bytes included) is kept byte for byte.

#include <cstddef>
#include <string>
#include <string_view>

namespace qm::utf8 {

inline constexpr char32_t kReplacementChar = U'\uFFFD';
inline constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

// Well-formed UTF-8: no overlong forms, surrogates or values past U+10FFFF.
bool is_valid(std::string_view bytes) noexcept;

// `bytes` with every maximal ill-formed subsequence replaced by U+FFFD.
std::string repaired(std::string_view bytes);

// `bytes` as well-formed UTF-8; well-formed input (the usual case) is handed back as it
// came, without a copy.
std::string to_valid(std::string bytes);

// Holds the text to work on: a view of the given text when it is well-formed, otherwise a
// repaired copy.
class WellFormedText {
 public:
  explicit WellFormedText(std::string_view text)
      : repaired_(is_valid(text) ? std::string() : repaired(text)),
        view_(repaired_.empty() ? text : std::string_view(repaired_)) {}
  WellFormedText(const WellFormedText&) = delete;
  WellFormedText& operator=(const WellFormedText&) = delete;

  std::string_view view() const noexcept { return view_; }

 private:
  std::string repaired_;
  std::string_view view_;
};

// One character read from `bytes`: its code point and byte length, or, where the bytes
// form no character, U+FFFD with the length of the maximal ill-formed subpart there.
struct Decoded {
  char32_t code_point;
  std::size_t length;
  bool well_formed;
};
// The character at `bytes[at]`; `at` must lie within `bytes`.
Decoded decode_at(std::string_view bytes, std::size_t at) noexcept;

// The code points of `bytes`; each maximal ill-formed subsequence becomes U+FFFD.
std::u32string decode(std::string_view bytes);

// Appends the UTF-8 form of `code_point`, a Unicode scalar value.
void append(std::string& out, char32_t code_point);
std::string encode(std::u32string_view code_points);

// The number of characters in well-formed `text`.
std::size_t length(std::string_view text) noexcept;

// The byte length of the first `count` characters of well-formed `text` (all of it when
// shorter).
std::size_t prefix_bytes(std::string_view text, std::size_t count) noexcept;

// The Unicode White_Space property: tab, line feed, vertical tab, form feed, carriage
// return, space, next line, no-break space, ogham space mark, the typographic spaces
// U+2000..U+200A, line and paragraph separators, narrow no-break space, medium
// mathematical space and ideographic space.
bool is_white_space(char32_t c) noexcept;

// `text` without White_Space characters at either end; trimming stops at an ill-formed
// sequence.
std::string_view trim_white_space(std::string_view text) noexcept;

}  // namespace qm::utf8
