#pragma once

// Texts are UTF-8 as the clipboard gives them. One that is not well-formed UTF-8 is handled
// as its repaired form: each maximal ill-formed subsequence (Unicode's "substitution of
// maximal subparts") becomes U+FFFD, so every later step (matching, spans, rewriting,
// preview) works on well-formed text and never slices inside a character.

#include <cstddef>
#include <string>
#include <string_view>

namespace qm::scanner {

bool is_valid_utf8(std::string_view text) noexcept;

// `text` with every maximal ill-formed subsequence replaced by U+FFFD.
std::string repaired_utf8(std::string_view text);

// Holds the text to work on: a view of the given text when it is well-formed, otherwise a
// repaired copy.
class WellFormedText {
 public:
  explicit WellFormedText(std::string_view text)
      : repaired_(is_valid_utf8(text) ? std::string() : repaired_utf8(text)),
        view_(repaired_.empty() ? text : std::string_view(repaired_)) {}
  WellFormedText(const WellFormedText&) = delete;
  WellFormedText& operator=(const WellFormedText&) = delete;

  std::string_view view() const noexcept { return view_; }

 private:
  std::string repaired_;
  std::string_view view_;
};

// The byte length of the first `count` characters of well-formed `text` (all of it when
// shorter).
std::size_t prefix_bytes(std::string_view text, std::size_t count) noexcept;

}  // namespace qm::scanner
