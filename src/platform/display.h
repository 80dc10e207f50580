#pragma once

// The display server the window is drawn on.

#include "base/result.h"

namespace qm::platform {

// Succeeds when the display named by the environment can be reached; else says why.
// Connects once and disconnects at once.
Status<> check_display();

}  // namespace qm::platform
