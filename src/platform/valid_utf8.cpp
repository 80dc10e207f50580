#include "platform/valid_utf8.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace qm::platform {
namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

// Length of the well-formed sequence starting at `at`, or of the maximal ill-formed
// prefix (at least 1) when `well_formed` comes back false.
std::size_t sequence_length(std::string_view bytes, std::size_t at, bool& well_formed) {
  const auto byte = [&](std::size_t i) { return static_cast<std::uint8_t>(bytes[i]); };
  const std::uint8_t lead = byte(at);
  well_formed = true;
  if (lead < 0x80) return 1;

  std::size_t length = 0;
  std::uint8_t second_low = 0x80;
  std::uint8_t second_high = 0xBF;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    if (lead == 0xE0) second_low = 0xA0;   // no overlong forms
    if (lead == 0xED) second_high = 0x9F;  // no surrogates
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    if (lead == 0xF0) second_low = 0x90;   // no overlong forms
    if (lead == 0xF4) second_high = 0x8F;  // nothing above U+10FFFF
  } else {
    well_formed = false;
    return 1;
  }

  for (std::size_t i = 1; i < length; ++i) {
    const std::size_t pos = at + i;
    const std::uint8_t low = i == 1 ? second_low : std::uint8_t{0x80};
    const std::uint8_t high = i == 1 ? second_high : std::uint8_t{0xBF};
    if (pos >= bytes.size() || byte(pos) < low || byte(pos) > high) {
      well_formed = false;
      return i;
    }
  }
  return length;
}

// The position of the first byte at or after `at` whose 8-byte block holds a non-ASCII byte.
std::size_t skip_ascii(std::string_view bytes, std::size_t at) {
  constexpr std::uint64_t kHighBits = 0x8080808080808080;
  while (at + 8 <= bytes.size()) {
    std::uint64_t block = 0;
    std::memcpy(&block, bytes.data() + at, sizeof block);
    if ((block & kHighBits) != 0) return at;
    at += 8;
  }
  return at;
}

}  // namespace

std::string to_valid_utf8(std::string bytes) {
  std::size_t at = 0;
  bool well_formed = true;
  std::size_t length = 0;
  while (at < bytes.size()) {
    at = skip_ascii(bytes, at);
    if (at == bytes.size()) break;
    length = sequence_length(bytes, at, well_formed);
    if (!well_formed) break;
    at += length;
  }
  if (well_formed) return bytes;

  std::string text;
  text.reserve(bytes.size() + 16);
  text.append(bytes, 0, at);
  text.append(kReplacement);
  at += length;
  std::size_t run_start = at;  // start of the well-formed run not yet copied
  while (at < bytes.size()) {
    length = sequence_length(bytes, at, well_formed);
    if (!well_formed) {
      text.append(bytes, run_start, at - run_start);
      text.append(kReplacement);
      run_start = at + length;
    }
    at += length;
  }
  text.append(bytes, run_start);
  return text;
}

}  // namespace qm::platform
