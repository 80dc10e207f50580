#pragma once

// The BERT text normaliser: drops control characters and maps white space to blanks,
// puts blanks around CJK ideographs, strips accents (canonical decomposition, then
// nonspacing marks removed) and lower-cases, each step as configured.

#include <string>
#include <string_view>

namespace qm::ai {

struct BertNormalizerOptions {
  bool clean_text = true;
  bool handle_chinese_chars = true;
  bool strip_accents = true;
  bool lowercase = true;
};

std::u32string bert_normalize(std::u32string_view text, const BertNormalizerOptions& options);

// Whether the BERT pre-tokeniser splits `c` off as a word of its own: ASCII punctuation
// and the Unicode punctuation categories.
bool is_bert_punctuation(char32_t c) noexcept;

}  // namespace qm::ai
