#pragma once

// Short-lived background work that nobody waits for (alert sounds, notifications).

#include <functional>

#include "base/result.h"

namespace qm::platform {

// Runs `work` on a new detached thread with a 2 MiB stack and returns at once. Error: why
// the system refused to start the thread (`work` then never runs).
Status<> start_detached_thread(std::function<void()> work);

}  // namespace qm::platform
