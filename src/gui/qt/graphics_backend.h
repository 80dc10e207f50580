#pragma once

namespace qm::gui::qt {

enum class GraphicsBackend { Gpu, Software };

// The GPU renderer first; Qt Quick's software renderer when no OpenGL context can be made
// current. Call once the application exists and before any window does. With a working
// GPU Qt's defaults stay, so its own environment settings still apply.
GraphicsBackend choose_graphics_backend();

}  // namespace qm::gui::qt
