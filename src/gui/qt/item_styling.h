#pragma once

// Writes the look of an element into the properties of its QML item.

#include <QColor>
#include <QQuickItem>

#include "gui/element.h"

namespace qm::gui::qt {

// Background (colour or gradient), border and corner radius of a container's rectangle.
void paint_container(QQuickItem& item, const Appearance& look);

// Content, size and colour of a text item; `inherited` is the colour handed down. The
// content is drawn as plain text, except for a fixed label's emoji (see Text).
void show_text(QQuickItem& item, const Text& text, const QColor& inherited);

// The application's palette, role by role, for a control.
void give_palette(QQuickItem& control);

}  // namespace qm::gui::qt
