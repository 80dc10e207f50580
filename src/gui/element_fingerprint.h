#pragma once

// A summary of what an element shows (kinds, texts, check states, chosen actions), so a
// renderer can find the items of a list entry again after the entries moved.

#include <cstdint>

#include "gui/element.h"

namespace qm::gui {

// Equal for elements that show the same thing; different ones collide only by chance.
std::uint64_t element_fingerprint(const Element& element);

}  // namespace qm::gui
