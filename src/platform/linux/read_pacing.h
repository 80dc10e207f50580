#pragma once

// When the clipboard is worth asking again after a read that gave no text. Every read
// costs its owner a request per text type, so answers that last as long as the clipboard
// does are kept: nobody owns it, it holds no text, or its text is too large. Where the X
// server reports new owners they are kept until the next one; elsewhere every read asks
// again. An owner that did not answer, or a text that did not fit in memory, is asked
// again after a back-off, 1 s doubling to 30 s, and at once when the clipboard has a new
// owner.

#include <chrono>
#include <optional>

#include "base/retry_backoff.h"
#include "platform/linux/x11_selection_reader.h"

namespace qm::platform::x11 {

class ReadPacing {
 public:
  using Clock = RetryBackoff::Clock;

  explicit ReadPacing(bool owner_changes_tracked) : owner_changes_tracked_(owner_changes_tracked) {}

  // The last read's failure while a read at `now` would only repeat it; null when the
  // clipboard is to be read. `owner_changed` tells whether the clipboard has had a new
  // owner since that read began.
  const ReadError* standing_failure(bool owner_changed, Clock::time_point now);

  // What the read that was made gave.
  void note_text();
  void note_failure(ReadError error, Clock::time_point now);

 private:
  bool owner_changes_tracked_;
  std::optional<ReadError> failure_;
  RetryBackoff retries_;  // failing only while the failure may pass
};

}  // namespace qm::platform::x11
