/*
 * Fills a vector with kTrayIconSize squared copies of one opaque red RGBA pixel, 4096 bytes at
 * size 32, reserved up front so the loop never reallocates.
 */
#include "gui/tray_image.h"

#include <array>

namespace qm::gui {

std::vector<std::uint8_t> make_tray_image() {
  constexpr std::array<std::uint8_t, 4> kOpaqueRed{255, 0, 0, 255};
  constexpr std::size_t kPixels = std::size_t{kTrayIconSize} * kTrayIconSize;
  std::vector<std::uint8_t> rgba;
  rgba.reserve(kPixels * kOpaqueRed.size());
  for (std::size_t i = 0; i < kPixels; ++i)
    rgba.insert(rgba.end(), kOpaqueRed.begin(), kOpaqueRed.end());
  return rgba;
}

}  // namespace qm::gui
