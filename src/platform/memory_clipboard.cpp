/*
 * Keeps a clipboard's text, a log of every requested write and a few flags, all under one mutex.
 * The Clipboard methods act on that state, while set_text, set_no_text, fail_writes, fail_reads,
 * track_changes and lose change it the way another application or a broken connection would.
 * set_since_read_ and last_read_succeeded_ link the calls together: a read clears the first and
 * records the second, while any write or set marks the first again. The unchanged queries and
 * write_back then answer from those two flags.
 */
#include "platform/memory_clipboard.h"

#include "base/utf8.h"

namespace qm::platform {

// Every call counts as a read, failed ones included. The failure causes are checked in the order
// lost, then timed out, then no text. last_read_succeeded_ is recorded before returning, so a
// failed read makes a later write_back answer Superseded.
Result<std::string> MemoryClipboard::read_text() {
  const std::lock_guard guard(lock_);
  ++read_count_;
  set_since_read_ = false;
  // One pending failure is used up even while lost_ is set. After fail_reads(2), the third read is
  // the first that can succeed.
  const bool failing = reads_to_fail_ > 0;
  if (failing) --reads_to_fail_;
  last_read_succeeded_ = !lost_ && !failing && text_.has_value();
  if (lost_) return fail("The connection to the clipboard is lost.");
  if (failing) return fail("The clipboard owner did not answer in time.");
  if (!text_) return fail("The clipboard holds no text.");
  // Only the returned copy is made valid; text_ keeps the raw bytes that were set.
  return utf8::to_valid(*text_);
}

Status<> MemoryClipboard::write_text(std::string_view text) {
  const std::lock_guard guard(lock_);
  return write_locked(text);
}

// A write_back after a failed read, or after any set or write since the last read (this object's
// own write_text included), is logged but not applied. While lost, it falls through so that
// write_locked reports the lost connection.
Result<WriteBack> MemoryClipboard::write_back(std::string_view text) {
  const std::lock_guard guard(lock_);
  if (!lost_ && (!last_read_succeeded_ || set_since_read_)) {
    writes_.emplace_back(text);
    return WriteBack::Superseded;
  }
  auto written = write_locked(text);
  if (!written) return fail(std::move(written).error().message);
  return WriteBack::Written;
}

// The caller holds lock_. The text is logged before the checks, so writes() also lists failed
// writes.
Status<> MemoryClipboard::write_locked(std::string_view text) {
  writes_.emplace_back(text);
  if (lost_) return fail("The connection to the clipboard is lost.");
  if (failing_writes_) return fail("The clipboard refused the write.");
  text_ = std::string(text);
  // The clipboard's own write counts as a new owner, just as set_text does.
  set_since_read_ = true;
  return Ok{};
}

// Gives the same answer as owner_unchanged_since_last_read, but only while tracking is on.
bool MemoryClipboard::unchanged_since_last_read() {
  const std::lock_guard guard(lock_);
  return tracking_ && last_read_succeeded_ && !set_since_read_ && !lost_;
}

bool MemoryClipboard::tells_changes() {
  const std::lock_guard guard(lock_);
  return tracking_;
}

bool MemoryClipboard::owner_unchanged_since_last_read() {
  const std::lock_guard guard(lock_);
  return last_read_succeeded_ && !set_since_read_ && !lost_;
}

bool MemoryClipboard::is_lost() {
  const std::lock_guard guard(lock_);
  return lost_;
}

void MemoryClipboard::set_text(std::string_view bytes) {
  const std::lock_guard guard(lock_);
  text_ = std::string(bytes);
  set_since_read_ = true;
}

void MemoryClipboard::set_no_text() {
  const std::lock_guard guard(lock_);
  text_.reset();
  set_since_read_ = true;
}

void MemoryClipboard::fail_writes(bool failing) {
  const std::lock_guard guard(lock_);
  failing_writes_ = failing;
}

void MemoryClipboard::fail_reads(std::size_t count) {
  const std::lock_guard guard(lock_);
  reads_to_fail_ = count;
}

void MemoryClipboard::track_changes(bool tracking) {
  const std::lock_guard guard(lock_);
  tracking_ = tracking;
}

void MemoryClipboard::lose() {
  const std::lock_guard guard(lock_);
  lost_ = true;
}

// Returns the raw stored bytes, not checked as UTF-8.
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
