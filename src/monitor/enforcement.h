#pragma once

// The last stage of a tick that found something: each finding is reported on the console,
// acted on with its sound and (for warnings and blocks) a notification, written to the
// audit log and sent to the dashboard; then the clipboard is emptied (any block) or given
// the rewritten text (redaction or reformatting changed it).

#include <asio/awaitable.hpp>
#include <string>
#include <string_view>
#include <vector>

#include "monitor/alert_sounds.h"
#include "monitor/event_channel.h"
#include "monitor/notifications.h"
#include "platform/audio_output.h"
#include "platform/clipboard.h"
#include "platform/notification_runner.h"
#include "scanner/engine.h"
#include "scanner/scan_match.h"
#include "storage/audit_store.h"

namespace qm::monitor {

// The rate gates that the alerts pass, by their tests: in the program, the process-wide
// gates of the monotonic clock; tests give those of a clock they drive, so that what
// passes does not depend on how long the test takes.
struct AlertGates {
  GateTest sound = &pass_sound_gate<>;
  GateTest notification = &should_notify<>;
};

// Where the alerts of findings go: the system's audio output and notification runner in
// the program; both live as long as the process.
struct AlertOutputs {
  platform::AudioOutput* audio = &platform::system_audio_output();
  platform::NotificationRunner* notifications = &platform::system_notification_runner();
  AlertGates gates;
};

// The word stored as the incident's action: "WARNED", "BLOCKED", "REDACTED", "FORMATTED".
// No finding carries Ignore; it has the empty word.
std::string_view action_word(scanner::Action action) noexcept;

// What one call works on; every member outlives the call.
struct Enforcement {
  const scanner::Engine& engine;
  platform::Clipboard& clipboard;
  const storage::AuditStore& audit_store;
  EventSender& events;
  AlertOutputs alerts;
};

// Handles `findings` (never empty, in scan order) of `text` whose digest is `digest`, and
// sets `last_digest` once at the end: to the digest of the empty text after a block, of the
// rewritten text when it was written back, of `text` otherwise. The clipboard is written
// only while it still holds `text`: a text copied meanwhile is kept, with one line said.
// A failed clipboard write is ignored; a failed audit insert is reported by the store,
// and the handling goes on. Suspends only while the event channel is full.
asio::awaitable<void> enforce_findings(const std::vector<scanner::ScanMatch>& findings,
                                       std::string_view text, std::string_view digest,
                                       Enforcement target, std::string& last_digest);

}  // namespace qm::monitor
