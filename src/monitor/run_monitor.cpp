#include "monitor/run_monitor.h"

#include <asio/redirect_error.hpp>
#include <asio/steady_timer.hpp>
#include <asio/this_coro.hpp>
#include <asio/use_awaitable.hpp>
#include <vector>

#include "ai/intent_analysis.h"
#include "base/console.h"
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

}  // namespace

asio::awaitable<void> run_monitor(std::shared_ptr<scanner::Engine> engine,
                                  storage::AuditStore audit_store, EventSender events,
                                  MonitorServices services) {
  const AlertOutputs alerts = services.alerts;
  co_await watch_clipboard(
      std::move(services.open_clipboard), engine,
      [&](const std::string& text, const std::string& digest, platform::Clipboard& clipboard) {
        return scan_and_enforce(*engine, audit_store, events, alerts, text, digest, clipboard);
      });
}

asio::awaitable<void> watch_clipboard(ClipboardOpener open_clipboard,
                                      std::shared_ptr<scanner::Engine> engine,
                                      TextHandler handle_text) {
  asio::steady_timer timer(co_await asio::this_coro::executor);

  std::unique_ptr<platform::Clipboard> clipboard;
  for (;;) {
    auto opened = open_clipboard();
    if (opened) {
      clipboard = std::move(*opened);
      break;
    }
    console::err("Wait for clipboard: {}", opened.error().message);
    co_await pause(timer, kClipboardRetryDelay);
  }

  // Empty is no digest, so the text found on the first tick is always new.
  std::string last_digest;
  for (;;) {
    co_await pause(timer, kTickInterval);
    const auto text = clipboard->read_text();
    if (!text) continue;  // no owner, no text, or an owner that did not deliver
    const std::string digest = text_digest(*text);
    if (!is_due_for_scan(digest, last_digest, engine->rescan_requested)) continue;
    last_digest = co_await handle_text(*text, digest, *clipboard);
  }
}

}  // namespace qm::monitor
