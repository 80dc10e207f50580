#pragma once

// The process's memory holds the audit passphrase, the database key and whatever was
// copied. Protecting it keeps it out of core files (a crash in the model runtime or the
// toolkit would otherwise hand it all to the system's core handler) and out of reach of
// the user's other processes (no debugger attach, no /proc/<pid>/mem).

#include <string_view>

#include "base/result.h"

namespace qm::platform {

// Set to "1", this environment setting leaves the process as the system made it, so that
// a developer gets core dumps and can attach a debugger.
inline constexpr std::string_view kKeepCoreDumpsEnv = "QUILLMARK_KEEP_CORE_DUMPS";

// Call first thing at start, before any secret is read. Tries both (a failed core limit
// does not keep the process dumpable). Error: what could not be switched off and the
// system's reason, for each that failed.
Status<> protect_process_memory();

}  // namespace qm::platform
