#pragma once

// The operating system's own words for an error number, e.g. "No such file or directory".

#include <string>

namespace qm::platform {

std::string os_error_text(int error_number);

}  // namespace qm::platform
