/*
 * Converts between UTF-8 and code points with utf8proc and tests the White_Space property.
 * trim_white_space uses that test to cut white space from both ends of a UTF-8 view without
 * decoding the whole text.
 */
#include "ai/unicode_text.h"

#include <utf8proc.h>

#include <cstdint>

namespace qm::ai {

std::u32string decode_utf8(std::string_view text) {
  std::u32string out;
  // One slot per byte is enough, since every code point takes at least one byte.
  out.reserve(text.size());
  const auto* bytes = reinterpret_cast<const utf8proc_uint8_t*>(text.data());
  std::size_t at = 0;
  while (at < text.size()) {
    utf8proc_int32_t code_point = 0;
    const auto used =
        utf8proc_iterate(bytes + at, static_cast<utf8proc_ssize_t>(text.size() - at), &code_point);
    // A malformed sequence yields U+FFFD and skips only its first byte, so the bytes after it are
    // retried as fresh starts.
    if (used <= 0) {
      out.push_back(kReplacementChar);
      ++at;
      continue;
    }
    out.push_back(static_cast<char32_t>(code_point));
    at += static_cast<std::size_t>(used);
  }
  return out;
}

void append_utf8(std::string& out, char32_t code_point) {
  utf8proc_uint8_t buffer[4];
  const auto length = utf8proc_encode_char(static_cast<utf8proc_int32_t>(code_point), buffer);
  out.append(reinterpret_cast<const char*>(buffer), static_cast<std::size_t>(length));
}

std::string encode_utf8(std::u32string_view text) {
  std::string out;
  out.reserve(text.size());
  for (const char32_t c : text) append_utf8(out, c);
  return out;
}

bool is_white_space(char32_t c) noexcept {
  switch (c) {
    case U'\t':
    case U'\n':
    case U'\v':
    case U'\f':
    case U'\r':
    case U' ':
    case U'\u0085':
    case U'\u00A0':
    case U'\u1680':
    case U'\u2028':
    case U'\u2029':
    case U'\u202F':
    case U'\u205F':
    case U'\u3000':
      return true;
    default:
      // U+2000 to U+200A are the typographic spaces, from en quad to hair space.
      return c >= U'\u2000' && c <= U'\u200A';
  }
}

namespace {

// Length in bytes of the White_Space character that starts at `at`, or 0.
std::size_t white_space_at(std::string_view text, std::size_t at) noexcept {
  utf8proc_int32_t code_point = 0;
  const auto used = utf8proc_iterate(reinterpret_cast<const utf8proc_uint8_t*>(text.data()) + at,
                                     static_cast<utf8proc_ssize_t>(text.size() - at), &code_point);
  if (used <= 0 || !is_white_space(static_cast<char32_t>(code_point))) return 0;
  return static_cast<std::size_t>(used);
}

bool is_continuation_byte(char byte) noexcept {
  return (static_cast<unsigned char>(byte) & 0xC0U) == 0x80U;
}

}  // namespace

std::string_view trim_white_space(std::string_view text) noexcept {
  std::size_t begin = 0;
  while (begin < text.size()) {
    const auto length = white_space_at(text, begin);
    if (length == 0) break;
    begin += length;
  }
  std::size_t end = text.size();
  while (end > begin) {
    std::size_t start = end - 1;
    while (start > begin && is_continuation_byte(text[start])) --start;
    const auto length = white_space_at(text, start);
    // The loop stops unless that character is White_Space and ends exactly at end. For "ab"
    // followed by U+00A0 (C2 A0), the scan steps from offset 3 back to 2, finds a 2-byte space
    // ending at 4 and trims the text to "ab".
    if (length == 0 || start + length != end) break;
    end = start;
  }
  return text.substr(begin, end - begin);
}

}  // namespace qm::ai
