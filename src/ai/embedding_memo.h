#pragma once

// A small least-recently-used store of vectors by exact input text. The intent
// analysis embeds the same nine category texts for every clipboard text; with the memo
// only the clipboard text costs an inference. Thread-safe.

#include <cstddef>
#include <list>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>

#include "ai/embedder.h"

namespace qm::ai {

class EmbeddingMemo {
 public:
  // Texts longer than `max_text_bytes` are never kept, so big clipboard texts do not
  // stay in memory.
  EmbeddingMemo(std::size_t capacity, std::size_t max_text_bytes);

  std::optional<Embedding> find(std::string_view text);
  void store(std::string_view text, const Embedding& vector);

 private:
  using Entry = std::pair<std::string, Embedding>;

  const std::size_t capacity_;
  const std::size_t max_text_bytes_;
  std::mutex entries_lock_;   // guards entries_ and index_
  std::list<Entry> entries_;  // most recently used first
  std::unordered_map<std::string_view, std::list<Entry>::iterator> index_;
};

}  // namespace qm::ai
