/*
 * Test helpers for searching an element tree. children_of gives one level of the tree, and walk
 * goes depth first, parents before children. all_of, texts_of and find_text use walk to collect
 * the nodes of one alternative.
 */
#pragma once

// Test helpers to look into an element tree.

#include <functional>
#include <string>
#include <vector>

#include "gui/element.h"

namespace qm::gui::testing {

// The elements directly inside `element`.
inline std::vector<const Element*> children_of(const Element& element) {
  std::vector<const Element*> out;
  std::visit(
      [&](const auto& node) {
        using T = std::decay_t<decltype(node)>;
        // Only Column and Row hold a list of children. Container, Button and Scrollable hold at
        // most one content pointer, which is skipped when empty. Any other alternative counts as a
        // leaf.
        if constexpr (std::is_same_v<T, Column> || std::is_same_v<T, Row>) {
          for (const Element& child : node.children) out.push_back(&child);
        } else if constexpr (std::is_same_v<T, Container> || std::is_same_v<T, Button> ||
                             std::is_same_v<T, Scrollable>) {
          if (node.content) out.push_back(node.content.get());
        }
      },
      element.node);
  return out;
}

// Every element of the tree, parents before their children, in order.
inline void walk(const Element& element, const std::function<void(const Element&)>& visit) {
  visit(element);
  for (const Element* child : children_of(element)) walk(*child, visit);
}

template <class T>
std::vector<const T*> all_of(const Element& root) {
  std::vector<const T*> out;
  walk(root, [&](const Element& e) {
    // std::get_if gives null unless the node holds alternative T, so nodes of other kinds are
    // passed over.
    if (const T* node = std::get_if<T>(&e.node)) out.push_back(node);
  });
  return out;
}

inline std::vector<std::string> texts_of(const Element& root) {
  std::vector<std::string> out;
  for (const Text* text : all_of<Text>(root)) out.push_back(text->content);
  return out;
}

// Gives the first match in walk order, parents before children, or nullptr when no Text has
// exactly this content.
inline const Text* find_text(const Element& root, const std::string& content) {
  for (const Text* text : all_of<Text>(root)) {
    if (text->content == content) return text;
  }
  return nullptr;
}

}  // namespace qm::gui::testing
