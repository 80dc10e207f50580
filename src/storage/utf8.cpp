#include "storage/utf8.h"

namespace qm::storage {
namespace {

bool is_continuation(unsigned char byte) { return (byte & 0xC0U) == 0x80U; }

// The length of the sequence that starts with `lead` and the range its second byte must
// lie in (the range excludes overlong forms, surrogates and values past U+10FFFF), or 0.
struct SequenceShape {
  std::size_t length;
  unsigned char second_min;
  unsigned char second_max;
};

SequenceShape shape_of(unsigned char lead) {
  if (lead < 0x80U) return {1, 0, 0};
  if (lead >= 0xC2U && lead <= 0xDFU) return {2, 0x80, 0xBF};
  if (lead == 0xE0U) return {3, 0xA0, 0xBF};
  if (lead == 0xEDU) return {3, 0x80, 0x9F};
  if (lead >= 0xE1U && lead <= 0xEFU) return {3, 0x80, 0xBF};
  if (lead == 0xF0U) return {4, 0x90, 0xBF};
  if (lead >= 0xF1U && lead <= 0xF3U) return {4, 0x80, 0xBF};
  if (lead == 0xF4U) return {4, 0x80, 0x8F};
  return {0, 0, 0};
}

}  // namespace

std::optional<std::size_t> utf8_length(std::string_view bytes) noexcept {
  std::size_t characters = 0;
  std::size_t i = 0;
  while (i < bytes.size()) {
    const SequenceShape shape = shape_of(static_cast<unsigned char>(bytes[i]));
    if (shape.length == 0 || bytes.size() - i < shape.length) return std::nullopt;
    if (shape.length > 1) {
      const auto second = static_cast<unsigned char>(bytes[i + 1]);
      if (second < shape.second_min || second > shape.second_max) return std::nullopt;
      for (std::size_t k = 2; k < shape.length; ++k) {
        if (!is_continuation(static_cast<unsigned char>(bytes[i + k]))) return std::nullopt;
      }
    }
    i += shape.length;
    ++characters;
  }
  return characters;
}

}  // namespace qm::storage
