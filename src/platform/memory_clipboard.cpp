#include "platform/memory_clipboard.h"

#include "base/utf8.h"

namespace qm::platform {

Result<std::string> MemoryClipboard::read_text() {
  const std::lock_guard guard(lock_);
  ++read_count_;
  if (!text_) return fail("The clipboard holds no text.");
  return utf8::to_valid(*text_);
}

Status<> MemoryClipboard::write_text(std::string_view text) {
  const std::lock_guard guard(lock_);
  writes_.emplace_back(text);
  if (failing_writes_) return fail("The clipboard refused the write.");
  text_ = std::string(text);
  return Ok{};
}

void MemoryClipboard::set_text(std::string_view bytes) {
  const std::lock_guard guard(lock_);
  text_ = std::string(bytes);
}

void MemoryClipboard::set_no_text() {
  const std::lock_guard guard(lock_);
  text_.reset();
}

void MemoryClipboard::fail_writes(bool failing) {
  const std::lock_guard guard(lock_);
  failing_writes_ = failing;
}

std::optional<std::string> MemoryClipboard::text() const {
  const std::lock_guard guard(lock_);
  return text_;
}

std::vector<std::string> MemoryClipboard::writes() const {
  const std::lock_guard guard(lock_);
  return writes_;
}

std::size_t MemoryClipboard::read_count() const {
  const std::lock_guard guard(lock_);
  return read_count_;
}

}  // namespace qm::platform
