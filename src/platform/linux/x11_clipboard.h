#pragma once

#include <chrono>
#include <functional>
#include <memory>

#include "platform/clipboard.h"
#include "platform/linux/x11_selection_reader.h"

namespace qm::platform {

// Where the clipboard takes the time that paces its asking an owner again.
using PacingClock = std::function<std::chrono::steady_clock::time_point()>;

// The CLIPBOARD selection of the X display `display_name` (nullptr: $DISPLAY), read
// within `limits`. Retries are paced by `pacing_clock` (tests drive their own); the bounds
// of each read are real time.
Result<std::unique_ptr<Clipboard>> open_x11_clipboard(
    const char* display_name, const x11::ReadLimits& limits = {},
    PacingClock pacing_clock = &std::chrono::steady_clock::now);

}  // namespace qm::platform
