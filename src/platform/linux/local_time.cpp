/*
 * Formats the current local time as HH:MM:SS, and falls back to UTC when local conversion fails.
 */
#include "platform/local_time.h"

#include <time.h>

#include <array>

namespace qm::platform {

std::string local_time_of_day() {
  const time_t now = ::time(nullptr);
  struct tm parts {};
  if (::localtime_r(&now, &parts) == nullptr) ::gmtime_r(&now, &parts);
  std::array<char, 16> text{};
  const std::size_t length = ::strftime(text.data(), text.size(), "%H:%M:%S", &parts);
  return std::string(text.data(), length);
}

}  // namespace qm::platform
