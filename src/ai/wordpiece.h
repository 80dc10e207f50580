#pragma once

// WordPiece: splits one word into the longest vocabulary pieces from the left, the
// pieces after the first carrying the continuation prefix; a word that cannot be split
// whole, or that is longer than the character limit, becomes the unknown token.

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace qm::ai {

using TokenId = std::int64_t;

struct WordPieceOptions {
  std::string unknown_token = "[UNK]";
  std::string continuing_prefix = "##";
  std::size_t max_chars_per_word = 100;
};

class WordPiece {
 public:
  // `unknown_id` is the id of `options.unknown_token` in `vocab`.
  WordPiece(std::unordered_map<std::string, TokenId> vocab, WordPieceOptions options,
            TokenId unknown_id);

  // Appends the ids of `word` (one pre-tokenised word) to `ids`.
  void encode_word(std::u32string_view word, std::vector<TokenId>& ids) const;

  const std::unordered_map<std::string, TokenId>& vocab() const noexcept { return vocab_; }

 private:
  std::unordered_map<std::string, TokenId> vocab_;
  WordPieceOptions options_;
  TokenId unknown_id_;
};

}  // namespace qm::ai
