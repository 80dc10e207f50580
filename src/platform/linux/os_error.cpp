#include "platform/linux/os_error.h"

#include <string.h>

namespace qm::platform {

std::string os_error_text(int error_number) {
  char buffer[256];
  // The GNU strerror_r: thread-safe, returns the text (not always in `buffer`).
  return ::strerror_r(error_number, buffer, sizeof buffer);
}

}  // namespace qm::platform
