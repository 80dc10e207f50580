/*
 * Builds the dashboard's container appearances from fixed colours, borders and radii; every
 * function ignores the theme it receives and only puts in the caller's colours where it takes them
 * as parameters.
 */
#include "gui/styles.h"

#include <numbers>

namespace qm::gui {

Appearance background_style(const Theme&) {
  return Appearance{
      .background = LinearGradient{std::numbers::pi_v<float> / 2.0f,
                                   {{0.0f, Color{0.1f, 0.05f, 0.2f, 1.0f}},
                                    {1.0f, Color{0.05f, 0.05f, 0.1f, 1.0f}}}},
  };
}

Appearance sidebar_style(const Theme&) {
  return Appearance{
      .background = Color{0, 0, 0, 0.4f},
      .border_color = Color{1, 1, 1, 0.05f},
      .border_width = 1,
  };
}

Appearance nav_button_style(const Theme&, Color background, Color text) {
  return Appearance{.text_color = text, .background = background, .radius = 8};
}

Appearance card_style(const Theme&) {
  return Appearance{
      .background = Color{1, 1, 1, 0.03f},
      .border_color = Color{1, 1, 1, 0.05f},
      .border_width = 1,
      .radius = 12,
  };
}

Appearance status_circle_style(const Theme&, Color status) {
  return Appearance{
      .background = Color{1, 1, 1, 0.05f},
      .border_color = status,
      .border_width = 2,
      .radius = 125,
  };
}

Appearance badge_style(const Theme&, Color badge) {
  return Appearance{.text_color = Color{1, 1, 1, 1}, .background = badge, .radius = 4};
}

}  // namespace qm::gui
