/*
 * Splits one word into vocabulary ids by greedy longest match. From each start it tries the
 * longest remaining span first and drops one character at a time until the vocabulary holds the
 * candidate. Every candidate after the first begins with the continuation prefix.
 */
#include "ai/wordpiece.h"

#include "base/utf8.h"

namespace qm::ai {

WordPiece::WordPiece(std::unordered_map<std::string, TokenId> vocab, WordPieceOptions options,
                     TokenId unknown_id)
    : vocab_(std::move(vocab)), options_(std::move(options)), unknown_id_(unknown_id) {}

void WordPiece::encode_word(std::u32string_view word, std::vector<TokenId>& ids) const {
  // The limit counts code points, not UTF-8 bytes.
  if (word.size() > options_.max_chars_per_word) {
    ids.push_back(unknown_id_);
    return;
  }
  // Byte offset of every character boundary of the word in its UTF-8 form.
  std::string word_bytes;
  // A word of n characters gets n+1 offsets, starting at 0, so every candidate is cut at character
  // boundaries only.
  std::vector<std::size_t> boundaries{0};
  for (const char32_t c : word) {
    utf8::append(word_bytes, c);
    boundaries.push_back(word_bytes.size());
  }

  // Marks where this word's ids begin, so a failed split removes only them.
  const std::size_t first_new = ids.size();
  std::size_t start = 0;  // in characters
  std::string candidate;
  // An empty word appends nothing.
  while (start < word.size()) {
    std::size_t end = word.size();
    bool found = false;
    while (end > start) {
      candidate.clear();
      if (start > 0) candidate = options_.continuing_prefix;
      candidate.append(word_bytes, boundaries[start], boundaries[end] - boundaries[start]);
      if (const auto it = vocab_.find(candidate); it != vocab_.end()) {
        ids.push_back(it->second);
        found = true;
        break;
      }
      --end;
    }
    if (!found) {
      // With vocabulary "play" and "##ing", "playing" gives both ids. If no piece fits at some
      // start, the pieces already found are dropped and only the unknown id remains.
      ids.resize(first_new);
      ids.push_back(unknown_id_);
      return;
    }
    start = end;
  }
}

}  // namespace qm::ai
