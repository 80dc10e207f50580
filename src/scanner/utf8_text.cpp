/*
 * Checks, repairs and measures UTF-8 through one decoder, sequence_length. It judges the sequence
 * at a position and, when that sequence is ill-formed, how many bytes its maximal ill-formed
 * subpart spans. is_valid_utf8 stops at the first bad sequence, while repaired_utf8 writes one
 * replacement character per bad subpart.
 */
#include "scanner/utf8_text.h"

namespace qm::scanner {
namespace {

// The length of the well-formed sequence at `text[at]`, or 0 with `bad` set to the
// length of the maximal ill-formed subpart there.
std::size_t sequence_length(std::string_view text, std::size_t at, std::size_t& bad) noexcept {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char lead = byte(at);
  bad = 1;
  if (lead < 0x80) return 1;
  std::size_t length = 0;
  // The range of the first continuation byte narrows after E0, ED, F0 and F4, which excludes
  // overlong forms, surrogates and values above U+10FFFF.
  unsigned char low = 0x80;
  unsigned char high = 0xBF;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  } else {
    return 0;
  }
  for (std::size_t i = 1; i < length; ++i) {
    if (at + i >= text.size()) return 0;
    const unsigned char b = byte(at + i);
    const bool ok = i == 1 ? (b >= low && b <= high) : (b >= 0x80 && b <= 0xBF);
    if (!ok) return 0;
    // Each accepted continuation byte widens the bad subpart: E2 82 followed by 'A' gives bad 2,
    // so repair emits one U+FFFD and resumes at 'A'.
    bad = i + 1;
  }
  return length;
}

}  // namespace

bool is_valid_utf8(std::string_view text) noexcept {
  std::size_t at = 0;
  while (at < text.size()) {
    // Plain ASCII runs are the common case.
    while (at < text.size() && static_cast<unsigned char>(text[at]) < 0x80) ++at;
    if (at == text.size()) return true;
    std::size_t bad = 0;
    const std::size_t length = sequence_length(text, at, bad);
    if (length == 0) return false;
    at += length;
  }
  return true;
}

std::string repaired_utf8(std::string_view text) {
  std::string out;
  out.reserve(text.size() + 8);
  std::size_t at = 0;
  while (at < text.size()) {
    std::size_t bad = 0;
    const std::size_t length = sequence_length(text, at, bad);
    if (length > 0) {
      out.append(text.substr(at, length));
      at += length;
    } else {
      out.append("\xEF\xBF\xBD");
      at += bad;
    }
  }
  return out;
}

std::size_t prefix_bytes(std::string_view text, std::size_t count) noexcept {
  std::size_t at = 0;
  for (std::size_t seen = 0; seen < count && at < text.size(); ++seen) {
    // Steps over a lead byte and its continuation bytes, counting one character; the input must be
    // well-formed.
    ++at;
    while (at < text.size() && (static_cast<unsigned char>(text[at]) & 0xC0) == 0x80) ++at;
  }
  return at;
}

}  // namespace qm::scanner
