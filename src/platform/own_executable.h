#pragma once

#include <string>

#include "base/result.h"

namespace qm::platform {

// The running program's executable file.
struct OwnExecutable {
  // Where the file is, as the system reports it (raw bytes, not checked as UTF-8). When the
  // file was replaced while the program ran (an upgrade, a rebuild), the path of the file
  // that took its place.
  std::string path;
  // The file was removed while the program ran and nothing is at `path` now.
  bool removed = false;
};

Result<OwnExecutable> own_executable();

}  // namespace qm::platform
