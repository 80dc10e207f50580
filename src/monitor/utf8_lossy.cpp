#include "monitor/utf8_lossy.h"

#include <cstddef>
#include <cstdint>

namespace qm::monitor {
namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

struct LeadByte {
  std::size_t length;        // bytes of the whole sequence; 0: not a lead byte
  std::uint8_t second_low;   // allowed range of the second byte, which excludes
  std::uint8_t second_high;  // overlong forms, surrogates and values past U+10FFFF
};

LeadByte classify(std::uint8_t lead) {
  if (lead < 0x80) return {1, 0, 0};
  if (lead >= 0xC2 && lead <= 0xDF) return {2, 0x80, 0xBF};
  if (lead == 0xE0) return {3, 0xA0, 0xBF};
  if (lead == 0xED) return {3, 0x80, 0x9F};
  if (lead >= 0xE1 && lead <= 0xEF) return {3, 0x80, 0xBF};
  if (lead == 0xF0) return {4, 0x90, 0xBF};
  if (lead >= 0xF1 && lead <= 0xF3) return {4, 0x80, 0xBF};
  if (lead == 0xF4) return {4, 0x80, 0x8F};
  return {0, 0, 0};
}

}  // namespace

std::string utf8_lossy(std::string_view bytes) {
  std::string text;
  text.reserve(bytes.size());
  std::size_t at = 0;
  while (at < bytes.size()) {
    const LeadByte lead = classify(static_cast<std::uint8_t>(bytes[at]));
    // How many bytes, from `at`, still fit a well-formed sequence.
    std::size_t fitting = lead.length == 0 ? 0 : 1;
    while (fitting > 0 && fitting < lead.length && at + fitting < bytes.size()) {
      const auto next = static_cast<std::uint8_t>(bytes[at + fitting]);
      const bool fits = fitting == 1 ? next >= lead.second_low && next <= lead.second_high
                                     : next >= 0x80 && next <= 0xBF;
      if (!fits) break;
      ++fitting;
    }
    if (fitting == lead.length && lead.length > 0) {
      text.append(bytes.substr(at, fitting));
      at += fitting;
    } else {
      text.append(kReplacement);
      at += fitting == 0 ? 1 : fitting;
    }
  }
  return text;
}

}  // namespace qm::monitor
