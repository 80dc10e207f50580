/*
 * Holds a float RGBA colour and builds opaque ones from 0–255 channels.
 */
#pragma once

namespace qm::gui {

// RGBA with components from 0 to 1.
struct Color {
  float r = 0;
  float g = 0;
  float b = 0;
  float a = 1;

  friend bool operator==(const Color&, const Color&) = default;
};

// rgb8(255, 0, 51) gives {1, 0, 0.2, 1}; inputs are not clamped.
constexpr Color rgb8(int r, int g, int b) {
  return {static_cast<float>(r) / 255.0f, static_cast<float>(g) / 255.0f,
          static_cast<float>(b) / 255.0f, 1.0f};
}

}  // namespace qm::gui
