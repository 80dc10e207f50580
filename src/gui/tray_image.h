#pragma once

#include <cstdint>
#include <vector>

namespace qm::gui {

inline constexpr int kTrayIconSize = 32;

// The menu-bar icon: a 32 by 32 square of opaque red, RGBA, one byte per channel.
std::vector<std::uint8_t> make_tray_image();

}  // namespace qm::gui
