/*
 * Declares the appearance builders that the view applies to its containers, each taking the theme
 * and, for some, the colours that change with state.
 */
#pragma once

// The dashboard's container appearances.

#include "gui/element.h"
#include "gui/theme.h"

namespace qm::gui {

Appearance background_style(const Theme& theme);
Appearance sidebar_style(const Theme& theme);
Appearance nav_button_style(const Theme& theme, Color background, Color text);
Appearance card_style(const Theme& theme);
Appearance status_circle_style(const Theme& theme, Color status);
Appearance badge_style(const Theme& theme, Color badge);

}  // namespace qm::gui
