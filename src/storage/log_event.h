#pragma once

#include <string>

namespace qm::storage {

// One incident as shown on the dashboard and stored in the audit log.
struct LogEvent {
  std::string timestamp;        // local time of day, "%H:%M:%S"
  std::string rule_name;        // rule name, "Banned Term: {}" or "Sagelight: {}"
  std::string action;           // the audit word, e.g. "BLOCKED"
  std::string content_preview;  // first 20 characters of the masked text, then "..."

  friend bool operator==(const LogEvent&, const LogEvent&) = default;
};

}  // namespace qm::storage
