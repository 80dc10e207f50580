/*
 * Keeps the last read's failure and a back-off, and from them decides whether a new clipboard read
 * would only repeat that failure.
 */
#include "platform/linux/read_pacing.h"

namespace qm::platform::x11 {

const ReadError* ReadPacing::standing_failure(bool owner_changed, Clock::time_point now) {
  if (!failure_) return nullptr;
  if (owner_changed) {
    retries_.reset();  // a new owner is asked at once, and owes no back-off
    return nullptr;
  }
  switch (failure_->failure) {
    case ReadFailure::NoOwner:
    case ReadFailure::NoText:
    case ReadFailure::TooLarge:
      // These last as long as the clipboard does, but they can stand only where new owners are
      // reported; otherwise every read asks again.
      return owner_changes_tracked_ ? &*failure_ : nullptr;
    case ReadFailure::Unresponsive:
    case ReadFailure::OutOfMemory:
      return retries_.due(now) ? nullptr : &*failure_;
    case ReadFailure::OwnerChanged:
    // These never stand: the next read is made at once.
    case ReadFailure::Lost:
      break;
  }
  return nullptr;
}

void ReadPacing::note_text() {
  failure_.reset();
  retries_.reset();
}

void ReadPacing::note_failure(ReadError error, Clock::time_point now) {
  if (error.failure == ReadFailure::Unresponsive || error.failure == ReadFailure::OutOfMemory) {
    retries_.note_failure(now);
  } else {
    // Failures that need no back-off clear any back-off left by an earlier failure.
    retries_.reset();
  }
  failure_ = std::move(error);
}

}  // namespace qm::platform::x11
