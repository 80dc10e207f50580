/*
 * Hashes an element tree with 64-bit FNV-1a. It walks the tree depth first, feeding in each node's
 * variant index and the texts, labels, check states and chosen action that the node shows. Sizes,
 * paddings, colours and callbacks are not hashed, so restyling an entry keeps its fingerprint.
 */
#include "gui/element_fingerprint.h"

#include <string_view>
#include <type_traits>

namespace qm::gui {
namespace {

// FNV-1a, 64 bits.
class Fingerprint {
 public:
  void add(std::string_view bytes) {
    for (const char c : bytes) {
      hash_ ^= static_cast<unsigned char>(c);
      hash_ *= 1099511628211u;
    }
    // Appending the length keeps adjacent strings apart: "ab" then "c" hashes differently from "a"
    // then "bc".
    add_number(bytes.size());
  }
  void add_number(std::uint64_t n) {
    for (int i = 0; i < 8; ++i) {
      // Takes the number little-endian, one byte per round, so every number adds exactly eight
      // bytes.
      hash_ ^= (n >> (8 * i)) & 0xFFu;
      hash_ *= 1099511628211u;
    }
  }
  void add_element(const Element& element) {
    add_number(element.node.index());
    std::visit(
        [&](const auto& e) {
          using T = std::decay_t<decltype(e)>;
          if constexpr (std::is_same_v<T, Column> || std::is_same_v<T, Row>) {
            for (const Element& child : e.children) add_element(child);
          } else if constexpr (std::is_same_v<T, Container> || std::is_same_v<T, Button> ||
                               std::is_same_v<T, Scrollable>) {
            if (e.content) add_element(*e.content);
          } else if constexpr (std::is_same_v<T, Text>) {
            add(e.content);
          } else if constexpr (std::is_same_v<T, Checkbox>) {
            add(e.label);
            add_number(e.checked ? 1 : 0);
          } else if constexpr (std::is_same_v<T, PickList>) {
            // Shifted by one, so that no selection hashes as 0 and a selected action as its value
            // plus one, keeping the two apart.
            add_number(e.selected ? static_cast<std::uint64_t>(*e.selected) + 1 : 0);
          }
        },
        element.node);
  }
  std::uint64_t value() const { return hash_; }

 private:
  std::uint64_t hash_ = 14695981039346656037u;
};

}  // namespace

std::uint64_t element_fingerprint(const Element& element) {
  Fingerprint print;
  print.add_element(element);
  return print.value();
}

}  // namespace qm::gui
