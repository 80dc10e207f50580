#pragma once

// The system's notification runner: a child program that shows one notification and exits.

#include <string>
#include <string_view>

#include "base/result.h"

namespace qm::platform {

// One notification: its texts as given, and the same request as a one-line AppleScript
// for runners that take a script.
struct NotificationRequest {
  std::string_view title;
  std::string_view body;
  std::string_view applescript;
};

// How a runner that started ended: success (exit status 0) or not, and the bytes it wrote
// on its standard error.
struct RunnerExit {
  bool succeeded = false;
  std::string standard_error;
};

class NotificationRunner {
 public:
  virtual ~NotificationRunner() = default;
  // Runs the runner and waits for it. Error: the system's reason it could not be started.
  virtual Result<RunnerExit> show(const NotificationRequest& request) = 0;
};

// This system's runner; lives as long as the process.
NotificationRunner& system_notification_runner();

}  // namespace qm::platform
