/*
 * Converts between Latin-1 bytes and UTF-8, walking UTF-8 one decoded character at a time; an
 * ill-formed sequence and a code point above U+00FF both count as not Latin-1.
 */
#include "platform/latin1.h"

#include "base/utf8.h"

namespace qm::platform {
namespace {

constexpr char32_t kLastLatin1 = U'\u00FF';

bool is_latin1(const utf8::Decoded& character) noexcept {
  return character.well_formed && character.code_point <= kLastLatin1;
}

}  // namespace

std::string latin1_to_utf8(std::string_view latin1) {
  std::string text;
  text.reserve(latin1.size());
  // The cast keeps bytes 0x80 to 0xFF as the values 128 to 255 rather than negative char values.
  for (const char byte : latin1) utf8::append(text, static_cast<unsigned char>(byte));
  return text;
}

std::string utf8_to_latin1(std::string_view text) {
  std::string latin1;
  latin1.reserve(text.size());
  for (std::size_t at = 0; at < text.size();) {
    const utf8::Decoded character = utf8::decode_at(text, at);
    latin1 += is_latin1(character) ? static_cast<char>(character.code_point) : '?';
    at += character.length;
  }
  return latin1;
}

bool fits_latin1(std::string_view text) {
  for (std::size_t at = 0; at < text.size();) {
    const utf8::Decoded character = utf8::decode_at(text, at);
    if (!is_latin1(character)) return false;
    at += character.length;
  }
  return true;
}

std::string unlabelled_text_to_utf8(std::string bytes) {
  // Well-formed UTF-8 is returned unchanged: the bytes C3 A9 stay é. A lone E9 fails validation,
  // so it is read as Latin-1 and becomes C3 A9.
  if (utf8::is_valid(bytes)) return bytes;
  return latin1_to_utf8(bytes);
}

}  // namespace qm::platform
