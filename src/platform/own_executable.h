#pragma once

#include <string>

#include "base/result.h"

namespace qm::platform {

// The path of the running program's executable file, as the system reports it (raw bytes,
// not checked as UTF-8).
Result<std::string> own_executable_path();

}  // namespace qm::platform
