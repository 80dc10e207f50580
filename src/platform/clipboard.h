#pragma once

// The system clipboard as the monitor sees it: one plain text that can be read and
// replaced. One implementation per platform (chosen at build time) plus an in-memory
// one for tests.

#include <memory>
#include <string>
#include <string_view>

#include "base/result.h"

namespace qm::platform {

// Why the clipboard cannot be opened at all (no display to connect to).
inline constexpr std::string_view kClipboardUnavailable =
    "The selected clipboard is not supported with the current system configuration.";

// What a write-back did.
enum class WriteBack {
  Written,     // the clipboard holds the new text
  Superseded,  // the clipboard was set after the read began: nothing was written
};

class Clipboard {
 public:
  Clipboard() = default;
  Clipboard(const Clipboard&) = delete;
  Clipboard& operator=(const Clipboard&) = delete;
  virtual ~Clipboard() = default;

  // The clipboard's plain text, always valid UTF-8 (invalid sequences are replaced by
  // U+FFFD, NUL bytes are kept). Fails when nothing owns the clipboard, when it offers
  // no text, or when its owner does not deliver the text in bounded time and size. A
  // failure that asking again could not change (the clipboard has not been set since) may
  // be given again without asking the owner.
  virtual Result<std::string> read_text() = 0;

  // Replaces the clipboard's contents with `text` (the empty text included).
  virtual Status<> write_text(std::string_view text) = 0;

  // Replaces the text that the last read_text gave with `text`, but only while the
  // clipboard still holds it: when anybody has set the clipboard since that read began
  // (or that read failed), nothing is written and the answer is Superseded, so that a
  // text copied meanwhile is never lost. A write that cannot be made in bounded time is
  // withdrawn and fails; it never lands later.
  virtual Result<WriteBack> write_back(std::string_view text) = 0;

  // True only when the clipboard certainly still holds what the last read_text gave: that
  // read succeeded and nobody has set the clipboard since it began (setting it again,
  // even to the same text, counts). A clipboard that cannot tell always answers false.
  virtual bool unchanged_since_last_read() { return false; }

  // Whether unchanged_since_last_read can answer true at all: only then does its false
  // after a successful read mean that the clipboard was set again.
  virtual bool tells_changes() { return false; }

  // True while whoever set the clipboard for the last read_text still owns it (that read
  // succeeded). Where the clipboard tells changes, the same as unchanged_since_last_read;
  // elsewhere that owner may have set another text since. A clipboard that cannot tell
  // answers false.
  virtual bool owner_unchanged_since_last_read() { return false; }

  // True once the connection to the system's clipboard is gone: every later read and
  // write fails, and only a newly opened clipboard works again.
  virtual bool is_lost() { return false; }
};

// Opens this platform's system clipboard. The only failure is kClipboardUnavailable.
Result<std::unique_ptr<Clipboard>> open_clipboard();

}  // namespace qm::platform
