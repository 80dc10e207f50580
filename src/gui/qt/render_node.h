#pragma once

// What the renderer keeps of one element between renders: its Qt Quick item and what
// layout and input need.

#include <QQuickItem>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "gui/element.h"

namespace qm::gui::qt {

// The element kinds in the order of the Element variant.
enum class ElementKind : std::size_t {
  Column,
  Row,
  Container,
  Text,
  Space,
  Button,
  Checkbox,
  PickList,
  Scrollable
};
static_assert(std::variant_size_v<decltype(Element::node)> == 9);

inline ElementKind kind_of(const Element& element) {
  return static_cast<ElementKind>(element.node.index());
}

struct RenderNode {
  ElementKind kind;
  QQuickItem* item = nullptr;  // owned by the renderer, which deletes it with the node
  QQuickItem* slot = nullptr;  // where the children's items go
  bool slot_inside_padding = false;
  std::vector<std::unique_ptr<RenderNode>> children;
  Length width;  // after enclosing the children
  Length height;
  double padding = 0;
  double spacing = 0;
  Align align_x = Align::Start;
  Align align_y = Align::Start;
  int control_id = 0;
  std::optional<Message> on_press;
  std::function<Message(bool)> on_toggle;
  std::function<Message(scanner::Action)> on_select;
  std::vector<scanner::Action> options;
  std::optional<Appearance> painted;  // what the container's item shows now
  std::uint64_t fingerprint = 0;      // of the element it shows, when in a list
};

}  // namespace qm::gui::qt
