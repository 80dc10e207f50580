#include "platform/process_memory.h"

#include <sys/prctl.h>
#include <sys/resource.h>

#include <cerrno>
#include <cstdlib>
#include <string>

#include "platform/linux/os_error.h"

namespace qm::platform {

Status<> protect_process_memory() {
  const char* keep = std::getenv(kKeepCoreDumpsEnv.data());
  if (keep != nullptr && std::string_view(keep) == "1") return Ok{};
  std::string failures;
  // Both limits: the soft one alone could be raised again by the process.
  const rlimit no_core{0, 0};
  if (::setrlimit(RLIMIT_CORE, &no_core) != 0) {
    failures = "cannot set the core file size limit to 0: " + os_error_text(errno);
  }
  // Whatever the limit did: not dumpable is what keeps a piped core handler (which ignores
  // the limit) from getting the memory, and /proc/<pid> then belongs to root, so the user's
  // other processes can neither attach to this one nor read its memory.
  if (::prctl(PR_SET_DUMPABLE, 0, 0, 0, 0) != 0) {
    if (!failures.empty()) failures += "; ";
    failures += "cannot clear the dumpable flag: " + os_error_text(errno);
  }
  if (!failures.empty()) return fail(std::move(failures));
  return Ok{};
}

}  // namespace qm::platform
