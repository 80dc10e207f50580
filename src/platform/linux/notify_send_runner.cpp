// Notifications through notify-send (libnotify), which hands them to the desktop's
// notification server over D-Bus. It takes the texts as arguments, not a script.

#include <string>
#include <string_view>
#include <utility>

#include "platform/linux/child_process.h"
#include "platform/notification_runner.h"

namespace qm::platform {
namespace {

// notify-send reads C escapes in the body (\n, \t, \\; a backslash before any other
// character is dropped), not in the summary: doubled backslashes give the body as it was.
std::string escape_backslashes(std::string_view text) {
  std::string escaped;
  escaped.reserve(text.size());
  for (const char c : text) {
    if (c == '\\') escaped += '\\';
    escaped += c;
  }
  return escaped;
}

class NotifySendRunner final : public NotificationRunner {
 public:
  Result<RunnerExit> show(const NotificationRequest& request) override {
    // No shell: the texts reach notify-send as arguments, after "--" so none reads as an option.
    auto ran = run_captured({"notify-send", "--app-name=Quillmark", "--",
                             std::string(request.title), escape_backslashes(request.body)});
    if (!ran) return fail(std::move(ran).error().message);
    return RunnerExit{ran->succeeded, std::move(ran->standard_error)};
  }
};

}  // namespace

NotificationRunner& system_notification_runner() {
  // Never destroyed: detached notification threads may still use it while the process exits.
  static auto& runner = *new NotifySendRunner;
  return runner;
}

}  // namespace qm::platform
