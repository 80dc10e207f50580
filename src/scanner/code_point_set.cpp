/*
 * Holds sets of code points as ranges that normalise keeps sorted and merged after every change,
 * so that the queries can binary-search or walk them in step. The named sets are built once, on
 * first use, as function-local statics. case_fold_closure widens a set by simple case folding:
 * ASCII letters through a small fixed mapping, and everything else through FoldOrbits. FoldOrbits
 * groups the whole code space into case orbits once, the first time a range above 0x7F needs it.
 */
#include "scanner/code_point_set.h"

#include <utf8proc.h>

#include <algorithm>
#include <numeric>
#include <unordered_map>

namespace qm::scanner {

// Because the constructor normalises, ranges may be given in any order and may overlap.
CodePointSet::CodePointSet(std::vector<Range> ranges) : ranges_(std::move(ranges)) { normalise(); }

// Every call sorts and merges the whole list again.
void CodePointSet::add(char32_t first, char32_t last) {
  ranges_.emplace_back(first, last);
  normalise();
}

void CodePointSet::add(const CodePointSet& other) {
  ranges_.insert(ranges_.end(), other.ranges_.begin(), other.ranges_.end());
  normalise();
}

// upper_bound finds the first range that starts after c, so only the range before it can hold c.
// With [0x30,0x39] and [0x41,0x5A], c = 0x35 lands before the second, and 0x39 >= 0x35 answers
// true.
bool CodePointSet::contains(char32_t c) const noexcept {
  const auto it = std::upper_bound(ranges_.begin(), ranges_.end(), c,
                                   [](char32_t v, const Range& r) { return v < r.first; });
  return it != ranges_.begin() && std::prev(it)->second >= c;
}

// Walks both sorted lists in step, moving past whichever range ends entirely before the other
// begins; the first overlap answers true.
bool CodePointSet::intersects(const CodePointSet& other) const noexcept {
  auto a = ranges_.begin();
  auto b = other.ranges_.begin();
  while (a != ranges_.end() && b != other.ranges_.end()) {
    if (a->second < b->first) {
      ++a;
    } else if (b->second < a->first) {
      ++b;
    } else {
      return true;
    }
  }
  return false;
}

// Merged ranges never touch, so each of this set's ranges must lie inside the single range of
// `other` that starts at or before its start.
bool CodePointSet::is_subset_of(const CodePointSet& other) const noexcept {
  return std::all_of(ranges_.begin(), ranges_.end(), [&](const Range& r) {
    const auto it = std::upper_bound(other.ranges_.begin(), other.ranges_.end(), r.first,
                                     [](char32_t v, const Range& o) { return v < o.first; });
    return it != other.ranges_.begin() && std::prev(it)->second >= r.second;
  });
}

// Sorts by start and merges ranges that overlap or touch: [1,3], [4,6] and [5,9] become [1,9].
void CodePointSet::normalise() {
  std::sort(ranges_.begin(), ranges_.end());
  std::vector<Range> merged;
  merged.reserve(ranges_.size());
  for (const Range& r : ranges_) {
    if (!merged.empty() && r.first <= merged.back().second + 1) {
      merged.back().second = std::max(merged.back().second, r.second);
    } else {
      merged.push_back(r);
    }
  }
  ranges_ = std::move(merged);
}

const CodePointSet& decimal_digits() {
  // General category Nd of Unicode 16.0.
  static const CodePointSet digits({
      {0x30, 0x39},       {0x660, 0x669},     {0x6F0, 0x6F9},     {0x7C0, 0x7C9},
      {0x966, 0x96F},     {0x9E6, 0x9EF},     {0xA66, 0xA6F},     {0xAE6, 0xAEF},
      {0xB66, 0xB6F},     {0xBE6, 0xBEF},     {0xC66, 0xC6F},     {0xCE6, 0xCEF},
      {0xD66, 0xD6F},     {0xDE6, 0xDEF},     {0xE50, 0xE59},     {0xED0, 0xED9},
      {0xF20, 0xF29},     {0x1040, 0x1049},   {0x1090, 0x1099},   {0x17E0, 0x17E9},
      {0x1810, 0x1819},   {0x1946, 0x194F},   {0x19D0, 0x19D9},   {0x1A80, 0x1A89},
      {0x1A90, 0x1A99},   {0x1B50, 0x1B59},   {0x1BB0, 0x1BB9},   {0x1C40, 0x1C49},
      {0x1C50, 0x1C59},   {0xA620, 0xA629},   {0xA8D0, 0xA8D9},   {0xA900, 0xA909},
      {0xA9D0, 0xA9D9},   {0xA9F0, 0xA9F9},   {0xAA50, 0xAA59},   {0xABF0, 0xABF9},
      {0xFF10, 0xFF19},   {0x104A0, 0x104A9}, {0x10D30, 0x10D39}, {0x10D40, 0x10D49},
      {0x11066, 0x1106F}, {0x110F0, 0x110F9}, {0x11136, 0x1113F}, {0x111D0, 0x111D9},
      {0x112F0, 0x112F9}, {0x11450, 0x11459}, {0x114D0, 0x114D9}, {0x11650, 0x11659},
      {0x116C0, 0x116C9}, {0x116D0, 0x116E3}, {0x11730, 0x11739}, {0x118E0, 0x118E9},
      {0x11950, 0x11959}, {0x11BF0, 0x11BF9}, {0x11C50, 0x11C59}, {0x11D50, 0x11D59},
      {0x11DA0, 0x11DA9}, {0x11F50, 0x11F59}, {0x16130, 0x16139}, {0x16A60, 0x16A69},
      {0x16AC0, 0x16AC9}, {0x16B50, 0x16B59}, {0x16D70, 0x16D79}, {0x1CCF0, 0x1CCF9},
      {0x1D7CE, 0x1D7FF}, {0x1E140, 0x1E149}, {0x1E2F0, 0x1E2F9}, {0x1E4F0, 0x1E4F9},
      {0x1E5F1, 0x1E5FA}, {0x1E950, 0x1E959}, {0x1FBF0, 0x1FBF9},
  });
  return digits;
}

const CodePointSet& white_space() {
  static const CodePointSet space({{0x09, 0x0D},
                                   {0x20, 0x20},
                                   {0x85, 0x85},
                                   {0xA0, 0xA0},
                                   {0x1680, 0x1680},
                                   {0x2000, 0x200A},
                                   {0x2028, 0x2029},
                                   {0x202F, 0x202F},
                                   {0x205F, 0x205F},
                                   {0x3000, 0x3000}});
  return space;
}

// The ASCII digits also appear in decimal_digits; normalise merges the duplicate.
const CodePointSet& known_word_characters() {
  static const CodePointSet word = [] {
    CodePointSet set(
        {{'0', '9'}, {'A', 'Z'}, {'_', '_'}, {'a', 'z'}, {0x17F, 0x17F}, {0x212A, 0x212A}});
    set.add(decimal_digits());
    return set;
  }();
  return word;
}

namespace {

// Code points whose simple case mappings are Turkic-specific: simple case folding leaves
// them alone, so they must not join the orbits of i and I.
bool has_turkic_mapping(char32_t c) { return c == 0x130 || c == 0x131; }

// The orbits of simple case folding over all of Unicode: code point -> orbit members.
// Built once, on the first case-insensitive set with a non-ASCII member.
class FoldOrbits {
 public:
  // Union-find over a map: find follows parent links up to a root, and a union hangs the larger
  // root under the smaller one, so each orbit's root is its smallest member. Each scalar value is
  // joined with its lower, upper and title mappings; for example, 'A' and 'a' join one orbit.
  FoldOrbits() {
    std::unordered_map<char32_t, char32_t> parent;
    const auto find = [&](char32_t c) {
      char32_t root = c;
      for (auto it = parent.find(root); it != parent.end() && it->second != root;
           it = parent.find(root)) {
        root = it->second;
      }
      return root;
    };
    for (char32_t c = 0; c < 0x110000; ++c) {
      if (c >= 0xD800 && c <= 0xDFFF) continue;
      if (has_turkic_mapping(c)) continue;
      const auto cp = static_cast<utf8proc_int32_t>(c);
      for (const utf8proc_int32_t mapped :
           {utf8proc_tolower(cp), utf8proc_toupper(cp), utf8proc_totitle(cp)}) {
        const auto m = static_cast<char32_t>(mapped);
        if (m == c || has_turkic_mapping(m)) continue;
        const char32_t a = find(c);
        const char32_t b = find(m);
        // Both are registered only after find has run; find returns an absent code point as its
        // own root, so the answers agree.
        parent.try_emplace(c, c);
        parent.try_emplace(m, m);
        if (a != b) parent[std::max(a, b)] = std::min(a, b);
      }
    }
    std::unordered_map<char32_t, std::vector<char32_t>> by_root;
    // Groups every registered code point under its root; singleton groups get no entry.
    for (const auto& [c, unused] : parent) by_root[find(c)].push_back(c);
    for (auto& [root, members] : by_root) {
      if (members.size() < 2) continue;
      // Each member maps to a full copy of its orbit, itself included.
      for (const char32_t c : members) orbit_of_[c] = members;
    }
    // Sorted so that close_over can find the first key of a range by binary search.
    for (const auto& [c, unused] : orbit_of_) keys_.push_back(c);
    std::sort(keys_.begin(), keys_.end());
  }

  // Visits only the code points in [first, last] that belong to an orbit, and adds each whole
  // orbit one code point at a time.
  void close_over(char32_t first, char32_t last, CodePointSet& out) const {
    auto it = std::lower_bound(keys_.begin(), keys_.end(), first);
    for (; it != keys_.end() && *it <= last; ++it) {
      for (const char32_t c : orbit_of_.at(*it)) out.add(c, c);
    }
  }

 private:
  std::unordered_map<char32_t, std::vector<char32_t>> orbit_of_;
  std::vector<char32_t> keys_;
};

// Handles ASCII without building FoldOrbits: only letters gain partners, and 'k' and 's' each gain
// one non-ASCII partner besides their other case.
void close_over_ascii(char32_t first, char32_t last, CodePointSet& out) {
  for (char32_t c = first; c <= last; ++c) {
    if (c >= 'a' && c <= 'z') out.add(c - 0x20, c - 0x20);
    if (c >= 'A' && c <= 'Z') out.add(c + 0x20, c + 0x20);
    if (c == 'k' || c == 'K') out.add(0x212A, 0x212A);  // KELVIN SIGN
    if (c == 's' || c == 'S') out.add(0x17F, 0x17F);    // LATIN SMALL LETTER LONG S
  }
}

}  // namespace

// Splits each range at 0x80. [0x41,0x5A] gains a–z, U+212A and U+017F without touching FoldOrbits,
// while [0x60,0xFF] sends 0x60–0x7F to the ASCII mapping and the rest to the orbits.
CodePointSet case_fold_closure(const CodePointSet& set) {
  CodePointSet out = set;
  for (const auto& [first, last] : set.ranges()) {
    if (first < 0x80) close_over_ascii(first, std::min<char32_t>(last, 0x7F), out);
    if (last >= 0x80) {
      // Built at most once per process, under the language's thread-safe static initialisation, by
      // a scan of the whole code space.
      static const FoldOrbits orbits;
      orbits.close_over(std::max<char32_t>(first, 0x80), last, out);
    }
  }
  // The result holds the original set plus whole orbits; orbits are closed, so the code points
  // they add need no second pass.
  return out;
}

}  // namespace qm::scanner
