/*
 * Computes sizes and positions for a tree of RenderNodes from the top down. lay_out dispatches on
 * the element kind, and the box, scroll and flex helpers call back into lay_out for their children
 * with narrowed Limits, then place each child relative to its parent item. Each node's item gets
 * its size at the end of lay_out, but its position only from the helper of its parent, so the
 * root's position is left to the caller. Leaf kinds take their intrinsic size from the Qt item's
 * implicit size or, for a space, zero.
 */
#include "gui/qt/tree_layout.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "gui/qt/qt_values.h"

namespace qm::gui::qt {
namespace {

// Only the first child is laid out, within the outer limits less the padding on both sides,
// loosened so it may be smaller. The intrinsic size is content plus padding, e.g. 120 wide for
// content 100 and padding 10, and the child is aligned in the space left inside the padding;
// slot_inside_padding starts that offset at 0 instead of at the padding.
QSizeF boxed(RenderNode& node, const Limits& limits) {
  const Limits outer = limits.width(node.width).height(node.height);
  const double padding = node.padding;
  QSizeF content(0, 0);
  RenderNode* child = node.children.empty() ? nullptr : node.children.front().get();
  if (child) content = lay_out(*child, outer.shrink(2 * padding, 2 * padding).loose());
  const QSizeF size(outer.resolve_width(node.width, content.width() + 2 * padding),
                    outer.resolve_height(node.height, content.height() + 2 * padding));
  if (child) {
    const double origin = node.slot_inside_padding ? 0 : padding;
    child->item->setPosition(
        {origin + aligned(node.align_x, size.width() - 2 * padding - content.width()),
         origin + aligned(node.align_y, size.height() - 2 * padding - content.height())});
  }
  return size;
}

// The content is measured with unbounded height and at most the viewport's width, pinned at the
// origin, and its size goes to the slot and to contentHeight so the scrolled range covers all of
// it; the viewport resolves against the node's own lengths.
QSizeF scrolled(RenderNode& node, const Limits& limits) {
  const Limits outer = limits.width(node.width).height(node.height);
  QSizeF content(0, 0);
  if (!node.children.empty()) {
    content = lay_out(*node.children.front(), Limits{0, 0, outer.max_w, kUnbounded});
    node.children.front()->item->setPosition({0, 0});
  }
  node.slot->setSize(content);
  set_if_changed(*node.item, "contentHeight", content.height());
  return {outer.resolve_width(node.width, content.width()),
          outer.resolve_height(node.height, content.height())};
}

// Lays out a column (vertical) or row (horizontal): content-sized children first, then
// the filling ones share what is left in proportion to their portions.
QSizeF flex(RenderNode& node, const Limits& limits, bool horizontal) {
  const auto main_of = [&](QSizeF s) { return horizontal ? s.width() : s.height(); };
  const auto cross_of = [&](QSizeF s) { return horizontal ? s.height() : s.width(); };
  const auto main_length = [&](const RenderNode& n) { return horizontal ? n.width : n.height; };
  const auto cross_length = [&](const RenderNode& n) { return horizontal ? n.height : n.width; };
  const auto limits_of = [&](double min_main, double min_cross, double max_main, double max_cross) {
    return horizontal ? Limits{min_main, min_cross, max_main, max_cross}
                      : Limits{min_cross, min_main, max_cross, max_main};
  };

  const Limits outer = limits.width(node.width).height(node.height);
  const double padding = node.padding;
  const Limits inner = outer.shrink(2 * padding, 2 * padding);
  const std::size_t count = node.children.size();
  // Example: three children with spacing 10 reserve 20 on the main axis; one or no child reserves
  // nothing.
  const double total_spacing = count > 1 ? node.spacing * static_cast<double>(count - 1) : 0;
  const double max_cross = horizontal ? inner.max_h : inner.max_w;
  double available = (horizontal ? inner.max_w : inner.max_h) - total_spacing;
  // The cross extent starts at the full inner cross size unless the node shrinks on that axis or
  // the limit is unbounded; then it starts at 0 and grows to the largest child.
  double cross =
      cross_length(node).kind == Length::Kind::Shrink || std::isinf(max_cross) ? 0 : max_cross;

  std::vector<QSizeF> sizes(count);
  double fill_sum = 0;
  // First pass: children that fill neither axis are laid out in order against what is still
  // available, each taking its main size from it; children that fill the main axis only add their
  // factor to fill_sum.
  for (std::size_t i = 0; i < count; ++i) {
    RenderNode& child = *node.children[i];
    const double main_factor = fill_factor(main_length(child));
    if (main_factor != 0) {
      fill_sum += main_factor;
    } else if (fill_factor(cross_length(child)) == 0) {
      sizes[i] = lay_out(child, limits_of(0, 0, std::max(available, 0.0), max_cross));
      available -= main_of(sizes[i]);
      cross = std::max(cross, cross_of(sizes[i]));
    }
  }
  // Second pass: children that fill only the cross axis, laid out once the fixed children have set
  // the cross extent, so they stretch to it.
  for (std::size_t i = 0; i < count; ++i) {
    RenderNode& child = *node.children[i];
    if (fill_factor(main_length(child)) != 0 || fill_factor(cross_length(child)) == 0) continue;
    sizes[i] = lay_out(child, limits_of(0, 0, std::max(available, 0.0), cross));
    available -= main_of(sizes[i]);
    cross = std::max(cross, cross_of(sizes[i]));
  }
  const double remaining = std::max(available, 0.0);
  for (std::size_t i = 0; i < count; ++i) {
    RenderNode& child = *node.children[i];
    const double main_factor = fill_factor(main_length(child));
    if (main_factor == 0) continue;
    // Each filler gets its factor's part of what remains: 300 left with portions 2 and 1 gives 200
    // and 100. An infinite share, from an unbounded main axis, leaves the minimum at 0 so the
    // child keeps its own size.
    const double share = remaining * main_factor / fill_sum;
    const double min_main = std::isinf(share) ? 0 : share;
    // A filler that also fills across is capped at the cross extent found so far; any other at the
    // full inner cross size.
    const double child_max_cross = fill_factor(cross_length(child)) == 0 ? max_cross : cross;
    sizes[i] = lay_out(child, limits_of(min_main, 0, share, child_max_cross));
    cross = std::max(cross, cross_of(sizes[i]));
  }

  // Children are placed along the main axis from the padding with the spacing between them, and
  // aligned on the cross axis within the common cross extent.
  const Align align = horizontal ? node.align_y : node.align_x;
  double main = padding;
  for (std::size_t i = 0; i < count; ++i) {
    const double offset = padding + aligned(align, cross - cross_of(sizes[i]));
    node.children[i]->item->setPosition(horizontal ? QPointF(main, offset) : QPointF(offset, main));
    main += main_of(sizes[i]) + (i + 1 < count ? node.spacing : 0);
  }
  // main already holds the leading padding and every child with its spacing, so only the trailing
  // padding is added.
  const double intrinsic_main = main + padding;
  const double intrinsic_cross = cross + 2 * padding;
  return {outer.resolve_width(node.width, horizontal ? intrinsic_main : intrinsic_cross),
          outer.resolve_height(node.height, horizontal ? intrinsic_cross : intrinsic_main)};
}

}  // namespace

QSizeF lay_out(RenderNode& node, const Limits& limits) {
  QSizeF size;
  QQuickItem& item = *node.item;
  switch (node.kind) {
    case ElementKind::Column:
      size = flex(node, limits, false);
      break;
    case ElementKind::Row:
      size = flex(node, limits, true);
      break;
    case ElementKind::Container:
    case ElementKind::Button:
      size = boxed(node, limits);
      break;
    case ElementKind::Scrollable:
      size = scrolled(node, limits);
      break;
    // A space has no content, so only its lengths give it extent.
    case ElementKind::Space:
      size = {limits.resolve_width(node.width, 0), limits.resolve_height(node.height, 0)};
      break;
    // Leaves whose size comes from what the Qt item reports it needs, unless their lengths say
    // otherwise.
    case ElementKind::Text:
    case ElementKind::Checkbox:
    case ElementKind::PickList:
      size = {limits.resolve_width(node.width, item.implicitWidth()),
              limits.resolve_height(node.height, item.implicitHeight())};
      break;
  }
  item.setSize(size);
  return size;
}

}  // namespace qm::gui::qt
