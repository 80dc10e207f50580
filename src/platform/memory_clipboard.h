#pragma once

// A clipboard held in memory, for tests of the monitor and of enforcement. Thread-safe:
// the test plays the other applications while the monitor runs on the executor.

#include <cstddef>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/clipboard.h"

namespace qm::platform {

class MemoryClipboard final : public Clipboard {
 public:
  MemoryClipboard() = default;

  Result<std::string> read_text() override;
  Status<> write_text(std::string_view text) override;
  Result<WriteBack> write_back(std::string_view text) override;
  bool unchanged_since_last_read() override;
  bool tells_changes() override;
  // Every text set counts as set by a new owner.
  bool owner_unchanged_since_last_read() override;
  bool is_lost() override;

  // What another application does: put a text there, or leave no text at all
  // (an image only, or nothing).
  void set_text(std::string_view bytes);
  void set_no_text();
  // While set, every write_text fails and leaves the contents as they are.
  void fail_writes(bool failing);
  // The next `count` reads fail, as with an owner that does not answer.
  void fail_reads(std::size_t count);
  // While set, the clipboard tells when it is unchanged since the last read, as the X11
  // one does where the display reports new owners; otherwise every tick reads it.
  void track_changes(bool tracking);
  // The connection is gone for good: reads and writes fail and is_lost answers true.
  void lose();

  std::optional<std::string> text() const;
  // Every text that write_text or write_back was asked to write, failed and superseded
  // writes included, in order.
  std::vector<std::string> writes() const;
  std::size_t read_count() const;

 private:
  Status<> write_locked(std::string_view text);

  mutable std::mutex lock_;  // guards every member below
  std::optional<std::string> text_;
  bool failing_writes_ = false;
  std::size_t reads_to_fail_ = 0;
  bool tracking_ = false;
  bool set_since_read_ = true;
  bool last_read_succeeded_ = false;
  bool lost_ = false;
  std::vector<std::string> writes_;
  std::size_t read_count_ = 0;
};

}  // namespace qm::platform
