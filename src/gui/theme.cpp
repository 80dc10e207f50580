/*
 * Builds the one dark theme from fixed colours, most given as 8-bit RGB channels through rgb8.
 */
#include "gui/theme.h"

namespace qm::gui {

Theme theme() {
  return Theme{
      .background = rgb8(0x20, 0x22, 0x25),
      .text = Color{0.9f, 0.9f, 0.9f, 1.0f},
      .primary = rgb8(0x5E, 0x7C, 0xE2),
      .success = rgb8(0x12, 0x66, 0x4F),
      .danger = rgb8(0xC3, 0x42, 0x3F),
  };
}

}  // namespace qm::gui
