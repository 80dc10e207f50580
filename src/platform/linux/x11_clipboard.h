#pragma once

#include <memory>

#include "platform/clipboard.h"

namespace qm::platform {

// The CLIPBOARD selection of the X display `display_name` (nullptr: $DISPLAY).
Result<std::unique_ptr<Clipboard>> open_x11_clipboard(const char* display_name);

}  // namespace qm::platform
