#pragma once

#include <cstddef>
#include <optional>
#include <string_view>

namespace qm::storage {

// The number of characters (Unicode scalar values) in `bytes`, or absent when the bytes
// are not well-formed UTF-8 (overlong forms, surrogates and values past U+10FFFF
// included).
std::optional<std::size_t> utf8_length(std::string_view bytes) noexcept;

}  // namespace qm::storage
