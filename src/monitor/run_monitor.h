#pragma once

// The task that watches the clipboard: it opens it (retrying every second), then every
// tick waits 50 ms, reads the text and deals with a text that is new or due for a rescan:
// the rule and banned-term scan, the intent analysis when it is switched on, and
// enforcement of any findings. While the clipboard vouches that it is unchanged since the
// last read, a tick takes that read's digest instead of reading again. A clipboard whose
// connection is lost is opened anew, as at start. A read that throws ends its tick with
// one line on standard error, and the next tick reads again. A text whose scan throws is
// retried after 1 s, doubling to 30 s, and at once when the clipboard gives another text
// or tells that it was set again; its first failure is said at once, later ones are
// counted and said at most once a minute (scan_failures.h). A rescan request is kept until a scan
// has completed. The task never ends by itself; destroying it releases the clipboard and its shared
// handles.

#include <asio/awaitable.hpp>
#include <chrono>
#include <functional>
#include <memory>
#include <string>

#include "base/result.h"
#include "monitor/enforcement.h"
#include "monitor/event_channel.h"
#include "platform/clipboard.h"
#include "scanner/engine.h"
#include "storage/audit_store.h"

namespace qm::monitor {

inline constexpr auto kTickInterval = std::chrono::milliseconds{50};
inline constexpr auto kClipboardRetryDelay = std::chrono::seconds{1};

// Opens the clipboard: the system's in the program, an in-memory one in tests.
using ClipboardOpener = std::function<Result<std::unique_ptr<platform::Clipboard>>()>;

// The present on the monotonic clock, which paces the retries of a failing scan: the
// system's clock in the program, one that a test drives.
using SteadyNow = std::function<std::chrono::steady_clock::time_point()>;

// The platform services the task uses: the system's unless a test gives its own.
struct MonitorServices {
  ClipboardOpener open_clipboard = platform::open_clipboard;
  AlertOutputs alerts;
  SteadyNow now = std::chrono::steady_clock::now;
};

// The monitor task, holding its shared handles of the engine and the audit store and the
// sending end of the dashboard's event channel for its whole life.
asio::awaitable<void> run_monitor(std::shared_ptr<scanner::Engine> engine,
                                  storage::AuditStore audit_store, EventSender events,
                                  MonitorServices services = {});

// Deals with one text due for a scan and returns the new last digest: the text's own
// digest, or that of what was written back to the clipboard.
using TextHandler = std::function<asio::awaitable<std::string>(
    const std::string& text, const std::string& digest, platform::Clipboard& clipboard)>;

// The task's loop alone: opening with its retries, the tick and the change test, with
// `handle_text` dealing with each text due for a scan, and a failing scan's retries paced
// by `now`. (The ticks' own 50 ms waits are the executor's timers.)
asio::awaitable<void> watch_clipboard(ClipboardOpener open_clipboard,
                                      std::shared_ptr<scanner::Engine> engine,
                                      TextHandler handle_text,
                                      SteadyNow now = std::chrono::steady_clock::now);

}  // namespace qm::monitor
