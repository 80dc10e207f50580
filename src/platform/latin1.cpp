#include "platform/latin1.h"

#include <cstdint>

#include "base/utf8.h"

namespace qm::platform {
namespace {

// The code point of a two-byte sequence C2 80 to C3 BF (U+0080 to U+00FF), or -1.
int latin1_pair(std::string_view utf8, std::size_t at) {
  if (at + 1 >= utf8.size()) return -1;
  const auto lead = static_cast<std::uint8_t>(utf8[at]);
  const auto next = static_cast<std::uint8_t>(utf8[at + 1]);
  if ((lead != 0xC2 && lead != 0xC3) || (next & 0xC0) != 0x80) return -1;
  return ((lead & 0x1F) << 6) | (next & 0x3F);
}

}  // namespace

std::string latin1_to_utf8(std::string_view latin1) {
  std::string utf8;
  utf8.reserve(latin1.size());
  for (const char c : latin1) {
    const auto byte = static_cast<std::uint8_t>(c);
    if (byte < 0x80) {
      utf8 += c;
    } else {
      utf8 += static_cast<char>(0xC0 | (byte >> 6));
      utf8 += static_cast<char>(0x80 | (byte & 0x3F));
    }
  }
  return utf8;
}

std::string utf8_to_latin1(std::string_view utf8) {
  const auto is_continuation = [&](std::size_t at) {
    return (static_cast<std::uint8_t>(utf8[at]) & 0xC0) == 0x80;
  };
  std::string latin1;
  latin1.reserve(utf8.size());
  for (std::size_t at = 0; at < utf8.size();) {
    if (static_cast<std::uint8_t>(utf8[at]) < 0x80) {
      latin1 += utf8[at++];
    } else if (const int code = latin1_pair(utf8, at); code >= 0) {
      latin1 += static_cast<char>(code);
      at += 2;
    } else {
      // A character beyond Latin-1 (a lead byte and its continuation bytes), or bytes
      // that form no character.
      latin1 += '?';
      ++at;
      for (int i = 0; i < 3 && at < utf8.size() && is_continuation(at); ++i) ++at;
    }
  }
  return latin1;
}

bool fits_latin1(std::string_view utf8) {
  for (std::size_t at = 0; at < utf8.size();) {
    if (static_cast<std::uint8_t>(utf8[at]) < 0x80) {
      ++at;
    } else if (latin1_pair(utf8, at) >= 0) {
      at += 2;
    } else {
      return false;
    }
  }
  return true;
}

std::string unlabelled_text_to_utf8(std::string bytes) {
  std::string checked = utf8::to_valid(bytes);
  if (checked == bytes) return checked;
  return latin1_to_utf8(bytes);
}

}  // namespace qm::platform
