/*
 * Keeps text/vector pairs in a list ordered by use, indexed by views into the list's own strings;
 * find moves a hit to the front, and store evicts from the back.
 */
#include "ai/embedding_memo.h"

namespace qm::ai {

EmbeddingMemo::EmbeddingMemo(std::size_t capacity, std::size_t max_text_bytes)
    : capacity_(capacity), max_text_bytes_(max_text_bytes) {}

std::optional<Embedding> EmbeddingMemo::find(std::string_view text) {
  const std::lock_guard lock(entries_lock_);
  const auto it = index_.find(text);
  if (it == index_.end()) return std::nullopt;
  entries_.splice(entries_.begin(), entries_, it->second);
  return it->second->second;
}

void EmbeddingMemo::store(std::string_view text, const Embedding& vector) {
  if (capacity_ == 0 || text.size() > max_text_bytes_) return;
  const std::lock_guard lock(entries_lock_);
  // A duplicate neither replaces the vector nor refreshes its place.
  if (index_.contains(text)) return;
  if (entries_.size() == capacity_) {
    // The index key views the entry's string, so it is erased before the entry is popped.
    index_.erase(entries_.back().first);
    entries_.pop_back();
  }
  entries_.emplace_front(std::string(text), vector);
  index_.emplace(entries_.front().first, entries_.begin());
}

}  // namespace qm::ai
