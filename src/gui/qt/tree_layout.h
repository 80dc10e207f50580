#pragma once

// Lays out a rendered tree: sizes from the elements' lengths and the items' own sizes,
// positions from paddings, spacings and alignments.

#include <QSizeF>

#include "gui/qt/layout_limits.h"
#include "gui/qt/render_node.h"

namespace qm::gui::qt {

// Sizes `node` within `limits` and places its children; the caller places `node`.
QSizeF lay_out(RenderNode& node, const Limits& limits);

}  // namespace qm::gui::qt
