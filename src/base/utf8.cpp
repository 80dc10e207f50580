/*
 * Checks, repairs, decodes and encodes UTF-8. sequence_at is the one full check of a sequence; it
 * gives its length, or the length of the maximal ill-formed subpart there. valid_prefix skips the
 * easy cases quickly and falls back to sequence_at. repaired and decode_at build on that check,
 * and trim_white_space builds on decode_at. length and prefix_bytes only tell lead bytes from
 * continuation bytes, so they rely on well-formed input.
 */
#include "base/utf8.h"

#include <cstdint>
#include <cstring>

namespace qm::utf8 {
namespace {

bool is_continuation(unsigned char byte) noexcept { return (byte & 0xC0U) == 0x80U; }

// The sequence at `text[at]`: its length when well-formed, otherwise the length of the
// maximal ill-formed subpart there (at least 1).
struct Sequence {
  std::size_t length;
  bool well_formed;
};

Sequence sequence_at(std::string_view text, std::size_t at) noexcept {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char lead = byte(at);
  if (lead < 0x80) return {1, true};
  // The second byte's range excludes overlong forms, surrogates and values past U+10FFFF.
  std::size_t length = 0;
  unsigned char low = 0x80;
  unsigned char high = 0xBF;
  // Leads C0, C1, F5 to FF and stray continuation bytes reach the final else and are one-byte
  // ill-formed subparts.
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    // E0 with a second byte below A0 would be overlong, and ED above 9F would be a surrogate.
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    // F0 below 90 would be overlong, and F4 above 8F would pass U+10FFFF.
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  } else {
    return {1, false};
  }
  for (std::size_t i = 1; i < length; ++i) {
    // The bytes so far form the maximal subpart: "E2 82" at the end of the text gives {2, false},
    // and so does "E2 82 41", keeping the 41.
    if (at + i >= text.size()) return {i, false};
    const unsigned char b = byte(at + i);
    const bool fits = i == 1 ? (b >= low && b <= high) : is_continuation(b);
    if (!fits) return {i, false};
  }
  return {length, true};
}

// Whether the 8 bytes at `p` are all ASCII.
bool ascii_word(const char* p) noexcept {
  std::uint64_t word = 0;
  // memcpy reads the eight bytes without alignment or aliasing concerns; the mask tests each
  // byte's high bit.
  std::memcpy(&word, p, sizeof word);
  return (word & 0x8080808080808080U) == 0;
}

// The length of the longest well-formed prefix of `text`. Texts are checked on every scan,
// so ASCII runs go eight bytes at a time and plain two- and three-byte sequences inline.
std::size_t valid_prefix(std::string_view text) noexcept {
  std::size_t at = 0;
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  while (at < text.size()) {
    while (at + 8 <= text.size() && ascii_word(text.data() + at)) at += 8;
    while (at < text.size() && byte(at) < 0x80) ++at;
    if (at == text.size()) break;
    const unsigned char lead = byte(at);
    // Every lead from C2 to DF accepts the full continuation range, so one continuation byte
    // completes it.
    if (lead >= 0xC2 && lead <= 0xDF && at + 1 < text.size() && is_continuation(byte(at + 1))) {
      at += 2;
      continue;
    }
    // These leads take the full 80 to BF second-byte range. E0 and ED need sequence_at's narrower
    // ranges.
    const bool plain_three = (lead >= 0xE1 && lead <= 0xEC) || lead == 0xEE || lead == 0xEF;
    if (plain_three && at + 2 < text.size() && is_continuation(byte(at + 1)) &&
        is_continuation(byte(at + 2))) {
      at += 3;
      continue;
    }
    const Sequence sequence = sequence_at(text, at);
    // Stops at the first ill-formed byte, whose offset is returned.
    if (!sequence.well_formed) break;
    at += sequence.length;
  }
  return at;
}

// The code point of one well-formed sequence.
char32_t code_point_of(std::string_view sequence) noexcept {
  const auto lead = static_cast<unsigned char>(sequence[0]);
  if (sequence.size() == 1) return lead;
  // The mask keeps the lead's payload bits: 0x1F for two bytes, 0x0F for three, 0x07 for four. C3
  // A9 gives 3 << 6 | 0x29 = 0xE9.
  auto c = static_cast<char32_t>(lead & (0x7FU >> sequence.size()));
  for (std::size_t i = 1; i < sequence.size(); ++i) {
    c = (c << 6) | (static_cast<unsigned char>(sequence[i]) & 0x3FU);
  }
  return c;
}

// The byte length of the White_Space character at `text[at]`, or 0.
std::size_t white_space_at(std::string_view text, std::size_t at) noexcept {
  const Decoded decoded = decode_at(text, at);
  return decoded.well_formed && is_white_space(decoded.code_point) ? decoded.length : 0;
}

}  // namespace

bool is_valid(std::string_view bytes) noexcept { return valid_prefix(bytes) == bytes.size(); }

std::string repaired(std::string_view bytes) {
  // The valid prefix needs no further check. From there, run_start marks well-formed bytes not yet
  // copied, which are appended in one piece. Example: "a", FF, "b" gives "a", U+FFFD, "b".
  std::size_t at = valid_prefix(bytes);
  std::string text;
  text.reserve(bytes.size() + 16);
  std::size_t run_start = 0;  // start of the well-formed run not yet copied
  while (at < bytes.size()) {
    const Sequence sequence = sequence_at(bytes, at);
    if (!sequence.well_formed) {
      text.append(bytes.substr(run_start, at - run_start));
      text.append(kReplacement);
      run_start = at + sequence.length;
    }
    at += sequence.length;
  }
  text.append(bytes.substr(run_start));
  return text;
}

std::string to_valid(std::string bytes) {
  // Well-formed input is handed back as the moved-in string itself.
  if (is_valid(bytes)) return bytes;
  return repaired(bytes);
}

Decoded decode_at(std::string_view bytes, std::size_t at) noexcept {
  const Sequence sequence = sequence_at(bytes, at);
  // The replacement carries the subpart's length, so callers advance past the whole ill-formed run
  // at once.
  if (!sequence.well_formed) return {kReplacementChar, sequence.length, false};
  return {code_point_of(bytes.substr(at, sequence.length)), sequence.length, true};
}

std::u32string decode(std::string_view bytes) {
  std::u32string code_points;
  // Each byte yields at most one code point, so this bounds the size.
  code_points.reserve(bytes.size());
  for (std::size_t at = 0; at < bytes.size();) {
    const Decoded decoded = decode_at(bytes, at);
    code_points.push_back(decoded.code_point);
    at += decoded.length;
  }
  return code_points;
}

void append(std::string& out, char32_t code_point) {
  const auto unit = [](char32_t bits) { return static_cast<char>(bits); };
  if (code_point < 0x80) {
    out += unit(code_point);
  } else if (code_point < 0x800) {
    // U+00E9 becomes C3 A9.
    out += unit(0xC0 | (code_point >> 6));
    out += unit(0x80 | (code_point & 0x3F));
  } else if (code_point >= 0xD800 && code_point <= 0xDFFF) {
    out.append(kReplacement);  // a surrogate is not a character
  } else if (code_point < 0x10000) {
    out += unit(0xE0 | (code_point >> 12));
    out += unit(0x80 | ((code_point >> 6) & 0x3F));
    out += unit(0x80 | (code_point & 0x3F));
  } else if (code_point <= 0x10FFFF) {
    out += unit(0xF0 | (code_point >> 18));
    out += unit(0x80 | ((code_point >> 12) & 0x3F));
    out += unit(0x80 | ((code_point >> 6) & 0x3F));
    out += unit(0x80 | (code_point & 0x3F));
  } else {
    out.append(kReplacement);
  }
}

std::string encode(std::u32string_view code_points) {
  std::string out;
  out.reserve(code_points.size());
  for (const char32_t c : code_points) append(out, c);
  return out;
}

std::size_t length(std::string_view text) noexcept {
  std::size_t characters = 0;
  for (const char byte : text) {
    // In well-formed text each character has exactly one non-continuation byte.
    if (!is_continuation(static_cast<unsigned char>(byte))) ++characters;
  }
  return characters;
}

std::size_t prefix_bytes(std::string_view text, std::size_t count) noexcept {
  std::size_t at = 0;
  for (std::size_t seen = 0; seen < count && at < text.size(); ++seen) {
    // Steps over one lead byte and then its continuations. A count of 0 gives 0, and a count past
    // the end gives the whole size.
    ++at;
    while (at < text.size() && is_continuation(static_cast<unsigned char>(text[at]))) ++at;
  }
  return at;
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
      // The typographic spaces U+2000 to U+200A form one range.
      return c >= U'\u2000' && c <= U'\u200A';
  }
}

std::string_view trim_white_space(std::string_view text) noexcept {
  while (!text.empty()) {
    // A width of 0 means a non-space or an ill-formed sequence, and both stop the trim.
    const std::size_t width = white_space_at(text, 0);
    if (width == 0) break;
    text.remove_prefix(width);
  }
  while (!text.empty()) {
    std::size_t start = text.size() - 1;
    while (start > 0 && is_continuation(static_cast<unsigned char>(text[start]))) --start;
    // The white space must reach exactly to the end. Anything else, such as a truncated or
    // ill-formed tail, stops the trim.
    if (white_space_at(text, start) != text.size() - start) break;
    text.remove_suffix(text.size() - start);
  }
  return text;
}

}  // namespace qm::utf8
