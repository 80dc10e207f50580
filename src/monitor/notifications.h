#pragma once

// System notifications for Warn and Block findings. The caller asks should_notify first
// (true at most once per NOTIFY_GATE_INTERVAL, process-wide) and only then calls notify,
// which shows the notification on a detached thread and reports the outcome on the console.

#include <chrono>
#include <string>
#include <string_view>

#include "monitor/rate_gate.h"
#include "platform/notification_runner.h"

namespace qm::monitor {

// The process-wide notification gate, apart from the sound gate: created at its first
// use, by exactly one caller, never reset.
template <class Clock = std::chrono::steady_clock>
GateClock<Clock>& notify_gate() {
  static GateClock<Clock> gate = gate_clock_init<Clock>();
  return gate;
}

// True when at least NOTIFY_GATE_INTERVAL has passed since the last true answer; the gate
// is stamped when it answers true, before any notification exists.
template <class Clock = std::chrono::steady_clock>
bool should_notify() {
  return notify_gate<Clock>().pass_if_elapsed(NOTIFY_GATE_INTERVAL);
}

// Copies the texts and starts a detached thread that runs show_notification with them on
// `runner` (which lives as long as the program); returns at once.
void notify(std::string_view title, std::string_view body,
            platform::NotificationRunner& runner = platform::system_notification_runner());

// The body of a notification thread: has the runner show the notification, waits for it and
// prints "🔔 Notification: {title} | {body}" on standard output when it succeeded,
// "❌ Notification failed: {its standard error}" when it failed, "❌ osascript error: {why}"
// on standard error when it could not be started.
void show_notification(
    std::string title, std::string body,
    platform::NotificationRunner& runner = platform::system_notification_runner());

// `text` with a backslash before every double quote; everything else, backslashes
// included, unchanged.
std::string escape_applescript(std::string_view text);

// The one-line script: display notification "<body>" with title "<title>", both escaped.
std::string applescript_notification(std::string_view title, std::string_view body);

}  // namespace qm::monitor
