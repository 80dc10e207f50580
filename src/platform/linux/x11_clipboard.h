#pragma once

#include <memory>

#include "platform/clipboard.h"
#include "platform/linux/x11_selection_reader.h"

namespace qm::platform {

// The CLIPBOARD selection of the X display `display_name` (nullptr: $DISPLAY), read
// within `limits`.
Result<std::unique_ptr<Clipboard>> open_x11_clipboard(const char* display_name,
                                                      const x11::ReadLimits& limits = {});

}  // namespace qm::platform
