#include "platform/linux/read_pacing.h"

#include <algorithm>

namespace qm::platform::x11 {

const ReadError* ReadPacing::standing_failure(bool owner_changed, Clock::time_point now) {
  if (!failure_) return nullptr;
  if (owner_changed) {
    retry_delay_ = {};  // a new owner is asked at once, and owes no back-off
    return nullptr;
  }
  switch (failure_->failure) {
    case ReadFailure::NoOwner:
    case ReadFailure::NoText:
    case ReadFailure::TooLarge:
      return owner_changes_tracked_ ? &*failure_ : nullptr;
    case ReadFailure::Unresponsive:
      return now < retry_at_ ? &*failure_ : nullptr;
    case ReadFailure::OwnerChanged:
    case ReadFailure::Lost:
      break;
  }
  return nullptr;
}

void ReadPacing::note_text() {
  failure_.reset();
  retry_delay_ = {};
}

void ReadPacing::note_failure(ReadError error, Clock::time_point now) {
  if (error.failure == ReadFailure::Unresponsive) {
    retry_delay_ = retry_delay_ == Clock::duration{}
                       ? kFirstRetryDelay
                       : std::min<Clock::duration>(2 * retry_delay_, kLongestRetryDelay);
    retry_at_ = now + retry_delay_;
  } else {
    retry_delay_ = {};
  }
  failure_ = std::move(error);
}

}  // namespace qm::platform::x11
