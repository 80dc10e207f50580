#pragma once

#include <QColor>
#include <QObject>
#include <QVariant>

#include "gui/color.h"

namespace qm::gui::qt {

inline QColor to_qcolor(Color c) { return QColor::fromRgbF(c.r, c.g, c.b, c.a); }

// Writes a property only when its value differs, so unchanged items stay clean.
inline void set_if_changed(QObject& object, const char* name, const QVariant& value) {
  if (object.property(name) != value) object.setProperty(name, value);
}

}  // namespace qm::gui::qt
