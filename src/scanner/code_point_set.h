#pragma once

// Sets of Unicode scalar values as sorted, disjoint, non-adjacent closed ranges: the
// character classes of the rule dialect after every escape and flag has been resolved.

#include <utility>
#include <vector>

namespace qm::scanner {

class CodePointSet {
 public:
  using Range = std::pair<char32_t, char32_t>;  // both ends included

  CodePointSet() = default;
  static CodePointSet of(char32_t c) { return CodePointSet({{c, c}}); }
  explicit CodePointSet(std::vector<Range> ranges);

  void add(char32_t first, char32_t last);
  void add(const CodePointSet& other);

  bool contains(char32_t c) const noexcept;
  bool empty() const noexcept { return ranges_.empty(); }
  bool is_single() const noexcept {
    return ranges_.size() == 1 && ranges_[0].first == ranges_[0].second;
  }
  bool intersects(const CodePointSet& other) const noexcept;
  bool is_subset_of(const CodePointSet& other) const noexcept;
  const std::vector<Range>& ranges() const noexcept { return ranges_; }

  friend bool operator==(const CodePointSet&, const CodePointSet&) = default;

 private:
  void normalise();
  std::vector<Range> ranges_;
};

// "\d": the Unicode decimal digits (general category Nd).
const CodePointSet& decimal_digits();
// "\s": the 25 code points with the Unicode White_Space property.
const CodePointSet& white_space();
// The word characters that "\b" looks at, as far as the translator decides statically:
// ASCII letters, digits and underscore, the decimal digits, and the two non-ASCII letters
// that fold onto ASCII (U+017F, U+212A). Sets inside it are known to be word characters.
const CodePointSet& known_word_characters();

// Every code point that Unicode simple case folding makes equivalent to one in `set`.
CodePointSet case_fold_closure(const CodePointSet& set);

}  // namespace qm::scanner
