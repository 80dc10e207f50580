/*
 * Box-style constraints for layout. A Limits carries minimum and maximum width and height, is
 * narrowed by fixed lengths, reduced by padding and loosened for children, and each Length
 * resolves to a size inside it. Fill lengths take the whole maximum when it is finite and
 * otherwise fall back to the intrinsic size, clamped like Shrink.
 */
#pragma once

// Size limits handed down the tree while laying it out, and how a Length resolves within
// them.

#include <algorithm>
#include <cmath>
#include <limits>

#include "gui/element.h"

namespace qm::gui::qt {

// An infinite maximum means no bound; resolve then uses the content size even for filling lengths.
inline constexpr double kUnbounded = std::numeric_limits<double>::infinity();

inline bool is_fluid(Length length) {
  return length.kind == Length::Kind::Fill || length.kind == Length::Kind::FillPortion;
}

// A share of the remaining space; 0 for a length that does not fill.
inline double fill_factor(Length length) {
  switch (length.kind) {
    case Length::Kind::Fill:
      return 1;
    case Length::Kind::FillPortion:
      return length.value;
    case Length::Kind::Shrink:
    case Length::Kind::Fixed:
      break;
  }
  return 0;
}

// A content-sized parent takes on the filling length of a child that fills.
inline Length enclose(Length parent, Length child) {
  // Example: a Shrink column holding a Fill child becomes Fill, while a Fixed parent stays Fixed
  // whatever its children are.
  return parent.kind == Length::Kind::Shrink && is_fluid(child) ? child : parent;
}

inline double aligned(Align align, double free_space) {
  switch (align) {
    case Align::Start:
      return 0;
    case Align::Center:
      return free_space / 2;
    case Align::End:
      return free_space;
  }
  return 0;
}

struct Limits {
  double min_w = 0;
  double min_h = 0;
  double max_w = kUnbounded;
  double max_h = kUnbounded;

  Limits width(Length length) const {
    if (length.kind != Length::Kind::Fixed) return *this;
    // The fixed width is clamped into the current range and then becomes both bounds: Fixed 300
    // within [0, 200] gives exactly 200.
    const double w = std::clamp(static_cast<double>(length.value), min_w, max_w);
    return {w, min_h, w, max_h};
  }
  Limits height(Length length) const {
    if (length.kind != Length::Kind::Fixed) return *this;
    const double h = std::clamp(static_cast<double>(length.value), min_h, max_h);
    return {min_w, h, max_w, h};
  }
  // Subtracts the room taken, floored at 0: a max_w of 100 shrunk by 120 gives 0, never a negative
  // bound.
  Limits shrink(double w, double h) const {
    return {std::max(min_w - w, 0.0), std::max(min_h - h, 0.0), std::max(max_w - w, 0.0),
            std::max(max_h - h, 0.0)};
  }
  // Keeps the maxima but drops the minima, so a child may come out smaller than its parent.
  Limits loose() const { return {0, 0, max_w, max_h}; }

  double resolve_width(Length length, double intrinsic) const {
    return resolve(length, intrinsic, min_w, max_w);
  }
  double resolve_height(Length length, double intrinsic) const {
    return resolve(length, intrinsic, min_h, max_h);
  }

 private:
  static double resolve(Length length, double intrinsic, double min, double max) {
    switch (length.kind) {
      case Length::Kind::Fill:
      case Length::Kind::FillPortion:
        if (!std::isinf(max)) return max;
        break;
      case Length::Kind::Fixed:
        return std::clamp(static_cast<double>(length.value), min, max);
      case Length::Kind::Shrink:
        break;
    }
    return std::clamp(intrinsic, min, max);
  }
};

}  // namespace qm::gui::qt
