#pragma once

// The task that watches the clipboard: it opens it (retrying every second), then every
// tick waits 50 ms, reads the text, and hands a text that is new or due for a rescan to
// the tick's handler, which scans and enforces and gives the digest to compare the next
// texts with. It never ends by itself; destroying it releases the clipboard.

#include <asio/awaitable.hpp>
#include <chrono>
#include <functional>
#include <memory>
#include <string>

#include "base/result.h"
#include "platform/clipboard.h"
#include "scanner/engine.h"

namespace qm::monitor {

inline constexpr auto kTickInterval = std::chrono::milliseconds{50};
inline constexpr auto kClipboardRetryDelay = std::chrono::seconds{1};

// Opens the clipboard: the system's in the program, an in-memory one in tests.
using ClipboardOpener = std::function<Result<std::unique_ptr<platform::Clipboard>>()>;

// Deals with one text due for a scan and returns the new last digest: the text's own
// digest, or that of what was written back to the clipboard.
using TextHandler = std::function<asio::awaitable<std::string>(
    const std::string& text, const std::string& digest, platform::Clipboard& clipboard)>;

asio::awaitable<void> run_monitor(ClipboardOpener open_clipboard,
                                  std::shared_ptr<scanner::Engine> engine, TextHandler handle_text);

}  // namespace qm::monitor
