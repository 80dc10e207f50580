#pragma once

#include "gui/color.h"

namespace qm::gui {

// The dark theme's base palette; every colour the view does not set comes from it.
struct Theme {
  Color background;
  Color text;
  Color primary;
  Color success;
  Color danger;

  friend bool operator==(const Theme&, const Theme&) = default;
};

// The dashboard's theme: the built-in dark one.
Theme theme();

}  // namespace qm::gui
