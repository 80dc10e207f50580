#include "monitor/run_monitor.h"

#include <asio/redirect_error.hpp>
#include <asio/steady_timer.hpp>
#include <asio/this_coro.hpp>
#include <asio/use_awaitable.hpp>
#include <atomic>
#include <exception>
#include <optional>
#include <vector>

#include "ai/intent_analysis.h"
#include "base/console.h"
#include "monitor/scan_failures.h"
#include "monitor/text_change.h"
#include "monitor/text_digest.h"
#include "scanner/scan.h"

namespace qm::monitor {
namespace {

// A wait that ends early (cancelled) only makes the next step come sooner.
asio::awaitable<void> pause(asio::steady_timer& timer, std::chrono::milliseconds delay) {
  timer.expires_after(delay);
  std::error_code ignored;
  co_await timer.async_wait(asio::redirect_error(asio::use_awaitable, ignored));
}

// The tick's work on a text due for a scan: tiers 1 and 2, then tier 3 (which runs only
// while switched on, blocking this worker thread for its embeddings), then enforcement.
asio::awaitable<std::string> scan_and_enforce(const scanner::Engine& engine,
                                              const storage::AuditStore& audit_store,
                                              EventSender& events, const AlertOutputs& alerts,
                                              const std::string& text, const std::string& digest,
                                              platform::Clipboard& clipboard) {
  std::vector<scanner::ScanMatch> findings = scanner::scan(engine, text);
  if (const auto verdict = ai::analyze_intent(engine, text); verdict && verdict->is_threat) {
    findings.push_back(ai::intent_finding(*verdict));
  }
  if (findings.empty()) co_return digest;
  std::string last_digest;
  co_await enforce_findings(findings, text, digest,
                            Enforcement{engine, clipboard, audit_store, events, alerts},
                            last_digest);
  co_return last_digest;
}

// Opens the clipboard, printing "Wait for clipboard: {}" and trying again every second
// until it opens.
asio::awaitable<std::unique_ptr<platform::Clipboard>> open_with_retries(
    const ClipboardOpener& open_clipboard, asio::steady_timer& timer) {
  for (;;) {
    std::string why;
    try {
      auto opened = open_clipboard();
      if (opened) co_return std::move(*opened);
      why = std::move(opened).error().message;
    } catch (const std::exception& error) {
      why = error.what();
    }
    console::err("Wait for clipboard: {}", why);
    co_await pause(timer, kClipboardRetryDelay);
  }
}

// What the loop keeps from one tick to the next.
struct WatchState {
  // The digest of the last text dealt with; empty is no digest, so the text found on the
  // first tick is always new.
  std::string last_digest;
  // The digest of the last text read; none after a failed read.
  std::optional<std::string> last_read_digest;
  // A rescan request taken from the engine and not yet done: it is kept until a scan of
  // the clipboard's text has completed, so that a failed read or scan does not lose it.
  bool rescan_owed = false;
  // The text whose scan failed, and when it is to be tried again.
  ScanFailures failures;

  // Whether a rescan is owed, taking the engine's request if none is yet.
  bool owes_rescan(std::atomic<bool>& rescan_requested) {
    if (!rescan_owed) rescan_owed = take_rescan_request(rescan_requested);
    return rescan_owed;
  }

  // Whether the text of `digest` is to be scanned at `now`: one that differs from the
  // last text dealt with, or that one for a rescan; the failing text only once its retry
  // is due.
  bool due_for_scan(const std::string& digest, std::atomic<bool>& rescan_requested,
                    ScanFailures::Clock::time_point now) {
    if (digest == last_digest && !owes_rescan(rescan_requested)) return false;
    return !failures.holds_back(digest, now);
  }
};

// One tick's work: read the text, test it for a change and hand a text due for a scan to
// `handle_text`. A rescan request is taken on a tick whose text is unchanged alone, so a
// request raised while a new text arrives makes the next unchanged tick scan that text
// once more. While the clipboard vouches that it still holds the last text read, the tick
// reads it only when that text is due for a scan; where it cannot vouch for that, a text
// whose scan waits for its retry is not read while its owner stays. A scan that throws is
// said and paced by `state.failures`; its text has not been dealt with (nor an owed rescan
// done).
asio::awaitable<void> tick(platform::Clipboard& clipboard, scanner::Engine& engine,
                           const TextHandler& handle_text, const SteadyNow& now,
                           WatchState& state) {
  if (clipboard.unchanged_since_last_read()) {
    if (state.last_read_digest &&
        !state.due_for_scan(*state.last_read_digest, engine.rescan_requested, now())) {
      co_return;
    }
  } else if (state.last_read_digest && clipboard.tells_changes()) {
    // Set again since that read, with the same text or not: a new owner to ask.
    state.failures.note_set_again(*state.last_read_digest);
  } else if (state.last_read_digest && state.failures.holds_back(*state.last_read_digest, now()) &&
             clipboard.owner_unchanged_since_last_read()) {
    // A large text would cross on every tick only to wait: its owner is left alone until
    // the retry (another copy from the same owner waits as long).
    co_return;
  }
  state.last_read_digest.reset();  // until this read succeeds
  const auto text = clipboard.read_text();
  if (!text) co_return;  // no owner, no text, or an owner that did not deliver
  const std::string digest = text_digest(*text);
  state.last_read_digest = digest;
  state.failures.note_text(digest);
  if (!state.due_for_scan(digest, engine.rescan_requested, now())) co_return;
  try {
    state.last_digest = co_await handle_text(*text, digest, clipboard);
  } catch (const std::exception& error) {
    state.failures.note_failure(digest, error.what(), now());
    co_return;
  } catch (...) {
    state.failures.note_failure(digest, "unknown error", now());
    co_return;
  }
  state.rescan_owed = false;
  state.failures.note_scan_completed();
}

// A line for a tick that ended with an exception outside the scan (the read, for one);
// the line itself must not throw.
void report_failed_tick(const char* what) noexcept {
  try {
    console::err("⚠️ Clipboard check failed: {}", what);
  } catch (...) {
    console::write_line(console::Stream::Err, "⚠️ Clipboard check failed.");
  }
}

}  // namespace

asio::awaitable<void> run_monitor(std::shared_ptr<scanner::Engine> engine,
                                  storage::AuditStore audit_store, EventSender events,
                                  MonitorServices services) {
  const AlertOutputs alerts = services.alerts;
  co_await watch_clipboard(
      std::move(services.open_clipboard), engine,
      [&](const std::string& text, const std::string& digest, platform::Clipboard& clipboard) {
        return scan_and_enforce(*engine, audit_store, events, alerts, text, digest, clipboard);
      },
      std::move(services.now));
}

asio::awaitable<void> watch_clipboard(ClipboardOpener open_clipboard,
                                      std::shared_ptr<scanner::Engine> engine,
                                      TextHandler handle_text, SteadyNow now) {
  asio::steady_timer timer(co_await asio::this_coro::executor);
  std::unique_ptr<platform::Clipboard> clipboard =
      co_await open_with_retries(open_clipboard, timer);
  WatchState state;
  for (;;) {
    co_await pause(timer, kTickInterval);
    if (clipboard->is_lost()) {
      clipboard.reset();  // its connections go before new ones are made
      clipboard = co_await open_with_retries(open_clipboard, timer);
      state.last_read_digest.reset();
    }
    // A tick that throws here (its read, for one) has not dealt with its text (nor done
    // an owed rescan), so the next tick takes it up again.
    try {
      co_await tick(*clipboard, *engine, handle_text, now, state);
    } catch (const std::exception& error) {
      report_failed_tick(error.what());
    } catch (...) {
      report_failed_tick("unknown error");
    }
  }
}

}  // namespace qm::monitor
