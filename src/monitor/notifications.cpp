#include "monitor/notifications.h"

#include <utility>

#include "base/console.h"
#include "base/utf8.h"
#include "platform/detached_thread.h"

namespace qm::monitor {

void notify(std::string_view title, std::string_view body, platform::NotificationRunner& runner) {
  const auto started = platform::start_detached_thread(
      [title = std::string(title), body = std::string(body), &runner]() mutable {
        show_notification(std::move(title), std::move(body), runner);
      });
  // The caller has no result to learn of it: the notification is lost, and said so.
  if (!started) console::err("❌ Notification thread not started: {}", started.error().message);
}

void show_notification(std::string title, std::string body, platform::NotificationRunner& runner) {
  const std::string script = applescript_notification(title, body);
  const auto ran = runner.show({title, body, script});
  if (!ran) {
    console::err("❌ osascript error: {}", ran.error().message);
  } else if (ran->succeeded) {
    console::out("🔔 Notification: {} | {}", title, body);
  } else {
    // Printed as captured: a line break at its end gives an empty line after it.
    console::err("❌ Notification failed: {}", utf8::repaired(ran->standard_error));
  }
}

std::string escape_applescript(std::string_view text) {
  std::string escaped;
  escaped.reserve(text.size());
  for (const char c : text) {
    if (c == '"') escaped += '\\';
    escaped += c;
  }
  return escaped;
}

std::string applescript_notification(std::string_view title, std::string_view body) {
  std::string script = "display notification \"";
  script += escape_applescript(body);
  script += "\" with title \"";
  script += escape_applescript(title);
  script += '"';
  return script;
}

}  // namespace qm::monitor
