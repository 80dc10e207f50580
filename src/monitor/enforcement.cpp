#include "monitor/enforcement.h"

#include <fmt/format.h>

#include "base/console.h"
#include "monitor/alert_sounds.h"
#include "monitor/notifications.h"
#include "monitor/text_digest.h"
#include "platform/local_time.h"
#include "scanner/rewrite.h"
#include "scanner/rule.h"

namespace qm::monitor {
namespace {

using scanner::Action;
using scanner::ScanMatch;

// The notification of a warning or a block, when the notification gate lets it through;
// the body is built only then.
void notify_if_due(const AlertOutputs& alerts, std::string_view title,
                   fmt::format_string<const std::string&> body, const ScanMatch& finding) {
  if (!alerts.gates.notification()) return;
  notify(title, fmt::format(body, finding.rule_name), *alerts.notifications);
}

// Writes the outcome over the scanned text, unless the clipboard was set meanwhile: the
// newer copy then stays, and the next tick reads and scans it. A failed write is ignored.
void write_back(platform::Clipboard& clipboard, std::string_view text) {
  const auto written = clipboard.write_back(text);
  if (written && *written == platform::WriteBack::Superseded) {
    console::out(
        "⚠️ Clipboard changed during the scan: nothing written; the new text is scanned next.");
  }
}

}  // namespace

std::string_view action_word(Action action) noexcept {
  return scanner::audit_word(action).value_or(std::string_view{});
}

asio::awaitable<void> enforce_findings(const std::vector<ScanMatch>& findings,
                                       std::string_view text, std::string_view digest,
                                       Enforcement target, std::string& last_digest) {
  console::out("🔍 Detected {} matches in clipboard!", findings.size());
  std::string working_text(text);
  bool blocked = false;
  // The preview depends only on the scanned text and the rule findings, so it is the
  // same for every finding of the scan: made once.
  const std::string preview = scanner::make_preview(target.engine, text, findings);

  for (const ScanMatch& finding : findings) {
    console::out("🎯 Incident: Rule='{}' Action={}", finding.rule_name,
                 scanner::action_name(finding.action));
    switch (finding.action) {
      case Action::Warn:
        play_long_alert(*target.alerts.audio, target.alerts.gates.sound);
        notify_if_due(target.alerts, "⚠️ Quillmark: Security Warning",
                      "Clipboard contains risky data: {}", finding);
        break;
      case Action::Block:
        blocked = true;
        play_long_alert(*target.alerts.audio, target.alerts.gates.sound);
        notify_if_due(target.alerts, "🚫 Quillmark: Content Blocked", "Blocked sensitive data: {}",
                      finding);
        break;
      case Action::Redact:
      case Action::PasteWithMatch:
        // Follows the rule's action at this moment; the word, sound and line below follow
        // the finding's own action.
        working_text = scanner::apply_action(target.engine, working_text, finding);
        play_short_alert(*target.alerts.audio, target.alerts.gates.sound);
        if (finding.action == Action::Redact) {
          console::out("🛡️ Redacted: {}", finding.rule_name);
        } else {
          console::out("📝 Formatted: {}", finding.rule_name);
        }
        break;
      case Action::Ignore:
        break;
    }

    storage::LogEvent event{platform::local_time_of_day(), finding.rule_name,
                            std::string(action_word(finding.action)), preview};
    storage::insert_event(target.audit_store, event);  // a lost row is reported there
    co_await target.events.send(std::move(event));
  }

  // When the write fails, or the clipboard was set meanwhile, whatever the clipboard holds
  // differs from the digest set here (unless it is the outcome itself), so the next tick
  // scans it.
  if (blocked) {
    console::out("🚫 ENFORCEMENT: Blocking clipboard content.");
    write_back(target.clipboard, "");
    last_digest = text_digest("");
  } else if (working_text != text) {
    console::out("🛡️ ENFORCEMENT: Redacting clipboard content.");
    write_back(target.clipboard, working_text);
    last_digest = text_digest(working_text);
  } else {
    last_digest = std::string(digest);
  }
}

}  // namespace qm::monitor
