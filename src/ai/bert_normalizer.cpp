#include "ai/bert_normalizer.h"

#include <utf8proc.h>

#include <algorithm>
#include <array>

#include "base/utf8.h"

namespace qm::ai {
namespace {

utf8proc_category_t category_of(char32_t c) noexcept {
  return utf8proc_category(static_cast<utf8proc_int32_t>(c));
}

// Tab, line feed and carriage return count as white space, not as control characters;
// every other control, format or private-use character is dropped.
bool is_dropped_control(char32_t c) noexcept {
  if (c == U'\t' || c == U'\n' || c == U'\r') return false;
  if (c == 0 || c == utf8::kReplacementChar) return true;
  const auto category = category_of(c);
  return category == UTF8PROC_CATEGORY_CC || category == UTF8PROC_CATEGORY_CF ||
         category == UTF8PROC_CATEGORY_CO;
}

// The CJK ideograph blocks of the original BERT tokenizer (the compatibility blocks
// included).
bool is_cjk_ideograph(char32_t c) noexcept {
  struct Range {
    char32_t first, last;
  };
  static constexpr std::array<Range, 8> kRanges{{{0x4E00, 0x9FFF},
                                                 {0x3400, 0x4DBF},
                                                 {0x20000, 0x2A6DF},
                                                 {0x2A700, 0x2B73F},
                                                 {0x2B740, 0x2B81F},
                                                 {0x2B920, 0x2CEAF},
                                                 {0xF900, 0xFAFF},
                                                 {0x2F800, 0x2FA1F}}};
  return std::any_of(kRanges.begin(), kRanges.end(),
                     [c](const Range& r) { return c >= r.first && c <= r.last; });
}

int combining_class(char32_t c) noexcept {
  return utf8proc_get_property(static_cast<utf8proc_int32_t>(c))->combining_class;
}

// Canonical decomposition (NFD): full decomposition, then marks put in canonical order.
std::u32string decompose_canonical(std::u32string_view text) {
  std::u32string out;
  out.reserve(text.size());
  for (const char32_t c : text) {
    utf8proc_int32_t parts[8];
    const auto count = utf8proc_decompose_char(static_cast<utf8proc_int32_t>(c), parts, 8,
                                               UTF8PROC_DECOMPOSE, nullptr);
    if (count <= 0 || count > 8) {
      out.push_back(c);
      continue;
    }
    for (utf8proc_ssize_t i = 0; i < count; ++i) out.push_back(static_cast<char32_t>(parts[i]));
  }
  // Each run of non-starters is sorted by combining class, keeping equal classes in order.
  auto run = out.begin();
  while (run != out.end()) {
    if (combining_class(*run) == 0) {
      ++run;
      continue;
    }
    auto run_end = run;
    while (run_end != out.end() && combining_class(*run_end) != 0) ++run_end;
    std::stable_sort(run, run_end, [](char32_t a, char32_t b) {
      return combining_class(a) < combining_class(b);
    });
    run = run_end;
  }
  return out;
}

}  // namespace

bool is_bert_punctuation(char32_t c) noexcept {
  if (c < 0x80) {
    return (c >= U'!' && c <= U'/') || (c >= U':' && c <= U'@') || (c >= U'[' && c <= U'`') ||
           (c >= U'{' && c <= U'~');
  }
  switch (category_of(c)) {
    case UTF8PROC_CATEGORY_PC:
    case UTF8PROC_CATEGORY_PD:
    case UTF8PROC_CATEGORY_PS:
    case UTF8PROC_CATEGORY_PE:
    case UTF8PROC_CATEGORY_PI:
    case UTF8PROC_CATEGORY_PF:
    case UTF8PROC_CATEGORY_PO:
      return true;
    default:
      return false;
  }
}

std::u32string bert_normalize(std::u32string_view text, const BertNormalizerOptions& options) {
  std::u32string out;
  out.reserve(text.size());
  for (const char32_t c : text) {
    if (options.clean_text) {
      if (is_dropped_control(c)) continue;
      if (utf8::is_white_space(c)) {
        out.push_back(U' ');
        continue;
      }
    }
    if (options.handle_chinese_chars && is_cjk_ideograph(c)) {
      out.push_back(U' ');
      out.push_back(c);
      out.push_back(U' ');
      continue;
    }
    out.push_back(c);
  }
  if (options.strip_accents) {
    out = decompose_canonical(out);
    std::erase_if(out, [](char32_t c) { return category_of(c) == UTF8PROC_CATEGORY_MN; });
  }
  if (options.lowercase) {
    for (char32_t& c : out) {
      c = static_cast<char32_t>(utf8proc_tolower(static_cast<utf8proc_int32_t>(c)));
    }
  }
  return out;
}

}  // namespace qm::ai
