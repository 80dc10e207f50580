#pragma once

// The window's content as a plain tree of widgets. view() builds it from the state; a
// renderer lays it out, draws it and turns its controls' input into Messages.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "gui/color.h"
#include "gui/message.h"
#include "scanner/rule.h"

namespace qm::gui {

// A size along one axis: the content's own size, all remaining space, a share of the
// remaining space in proportion to the portion, or a fixed number of logical pixels.
struct Length {
  enum class Kind : std::uint8_t { Shrink, Fill, FillPortion, Fixed };
  Kind kind = Kind::Shrink;
  float value = 0;  // the portion or the pixels

  static constexpr Length shrink() { return {}; }
  static constexpr Length fill() { return {Kind::Fill, 1}; }
  static constexpr Length portion(float share) { return {Kind::FillPortion, share}; }
  static constexpr Length px(float pixels) { return {Kind::Fixed, pixels}; }

  friend bool operator==(const Length&, const Length&) = default;
};

enum class Align : std::uint8_t { Start, Center, End };

struct GradientStop {
  float offset;
  Color color;
  friend bool operator==(const GradientStop&, const GradientStop&) = default;
};

// `angle` in radians, measured clockwise from the upward direction (pi/2 runs left to right).
struct LinearGradient {
  float angle;
  std::vector<GradientStop> stops;
  friend bool operator==(const LinearGradient&, const LinearGradient&) = default;
};

using Background = std::variant<Color, LinearGradient>;

// How a container is painted. It never casts a shadow.
struct Appearance {
  std::optional<Color> text_color{};  // handed down to texts without a colour of their own
  std::optional<Background> background{};
  Color border_color{0, 0, 0, 0};
  float border_width = 0;
  float radius = 0;  // the same on all four corners

  friend bool operator==(const Appearance&, const Appearance&) = default;
};

struct Element;
using Children = std::vector<Element>;

struct Column {
  Children children{};
  float spacing = 0;
  float padding = 0;
  Align align_x = Align::Start;  // of the items across the column
  Length width{};
  Length height{};
};

struct Row {
  Children children{};
  float spacing = 0;
  float padding = 0;
  Align align_y = Align::Start;  // of the items across the row
  Length width{};
  Length height{};
};

struct Container {
  std::unique_ptr<Element> content{};
  Length width{};
  Length height{};
  float padding = 0;
  Align align_x = Align::Start;
  Align align_y = Align::Start;
  std::optional<Appearance> appearance{};
};

// Drawn as plain text, every character as it is (runs of spaces and line breaks too).
struct Text {
  std::string content{};
  std::optional<float> size{};   // none: the toolkit's default size
  std::optional<Color> color{};  // none: the colour handed down
  // One of the program's own fixed labels, never a text that comes from data: an emoji in
  // it that asks for emoji presentation (U+FE0F after it) gets the colour emoji font.
  bool fixed_label = false;
};

struct Space {
  Length width{};
  Length height{};
};

struct Button {
  std::unique_ptr<Element> content{};
  Length width{};
  float padding = 0;
  std::optional<Message> on_press{};
};

struct Checkbox {
  std::string label{};
  bool checked = false;
  std::function<Message(bool)> on_toggle{};  // given the state to take
};

// A closed list showing `selected` (which need not be one of the options); opening it
// offers `options` in order.
struct PickList {
  std::vector<scanner::Action> options{};
  std::optional<scanner::Action> selected{};
  Length width{};
  float padding = 0;
  std::function<Message(scanner::Action)> on_select{};
};

// A vertical scroll area.
struct Scrollable {
  std::unique_ptr<Element> content{};
  Length width{};
  Length height{};
};

struct Element {
  std::variant<Column, Row, Container, Text, Space, Button, Checkbox, PickList, Scrollable> node;
};

}  // namespace qm::gui
