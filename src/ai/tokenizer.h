#pragma once

// The BERT WordPiece tokenizer of the embedding model, configured by its tokenizer.json:
// special tokens matched in the raw text, BERT normalisation, BERT pre-tokenisation,
// WordPiece, the "[CLS] text [SEP]" template and truncation to the longest input.

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "ai/bert_normalizer.h"
#include "ai/wordpiece.h"
#include "base/result.h"

namespace qm::ai {

inline constexpr std::size_t kDefaultMaxTokens = 512;

class Tokenizer {
 public:
  // `max_tokens` bounds the ids of one text, special tokens included.
  static Result<Tokenizer> from_json(std::string_view json, std::size_t max_tokens);
  static Result<Tokenizer> from_file(const std::filesystem::path& path,
                                     std::size_t max_tokens = kDefaultMaxTokens);

  // The ids of `text` with the template's special tokens, cut at the end to fit
  // `max_tokens`. Bytes that are not UTF-8 count as U+FFFD.
  std::vector<TokenId> encode(std::string_view text) const;

  std::size_t max_tokens() const noexcept { return max_tokens_; }

 private:
  struct SpecialToken {
    std::string content;
    TokenId id;
  };

  Tokenizer(BertNormalizerOptions normalizer, WordPiece wordpiece,
            std::vector<SpecialToken> special_tokens, std::vector<TokenId> prefix_ids,
            std::vector<TokenId> suffix_ids, std::size_t max_tokens);

  void encode_plain(std::string_view text, std::vector<TokenId>& ids) const;

  BertNormalizerOptions normalizer_;
  WordPiece wordpiece_;
  std::vector<SpecialToken> special_tokens_;  // longest first
  std::vector<TokenId> prefix_ids_;
  std::vector<TokenId> suffix_ids_;
  std::size_t max_tokens_;
};

}  // namespace qm::ai
