#include "scanner/pattern_translator.h"

#include <fmt/format.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <limits>
#include <optional>
#include <vector>

#include "base/utf8.h"
#include "scanner/code_point_set.h"

namespace qm::scanner {
namespace {

constexpr std::uint32_t kUnbounded = std::numeric_limits<std::uint32_t>::max();
constexpr std::uint32_t kMaxRepeat = 65535;  // the largest count both engines accept

struct Node {
  enum class Kind { Set, Boundary, TextStart, TextEnd, Concat, Alternation, Repeat };
  Kind kind = Kind::Concat;
  CodePointSet set;  // Set: the members, before `negated` applies
  bool negated = false;
  std::vector<Node> children;
  std::uint32_t min = 0;
  std::uint32_t max = 0;
};

Node set_node(CodePointSet set, bool negated = false) {
  Node n;
  n.kind = Node::Kind::Set;
  n.set = std::move(set);
  n.negated = negated;
  return n;
}

// ---------------------------------------------------------------------------------------
// Parsing

class Parser {
 public:
  explicit Parser(std::string_view pattern) : text_(pattern) {}

  Result<Node, std::string> parse() {
    Node root = parse_alternation();
    if (!error_.empty()) return Unexpected{std::move(error_)};
    if (pos_ < text_.size()) return Unexpected{fmt::format("unopened group at offset {}", pos_)};
    return root;
  }

 private:
  bool failed() const { return !error_.empty(); }
  void fail_at(std::size_t offset, std::string_view what) {
    if (error_.empty()) error_ = fmt::format("{} at offset {}", what, offset);
  }
  bool at_end() const { return pos_ >= text_.size(); }
  char peek() const { return text_[pos_]; }
  bool consume(std::string_view s) {
    if (text_.substr(pos_, s.size()) != s) return false;
    pos_ += s.size();
    return true;
  }

  // One code point of the pattern text, which is UTF-8.
  char32_t next_code_point() {
    const utf8::Decoded character = utf8::decode_at(text_, pos_);
    if (!character.well_formed) {
      fail_at(pos_, "invalid UTF-8 in pattern");
      pos_ = text_.size();
      return 0;
    }
    pos_ += character.length;
    return character.code_point;
  }

  CodePointSet folded(CodePointSet set) const {
    return case_insensitive_ ? case_fold_closure(set) : set;
  }

  Node parse_alternation() {
    std::vector<Node> branches;
    branches.push_back(parse_concat());
    while (!failed() && !at_end() && peek() == '|') {
      ++pos_;
      branches.push_back(parse_concat());
    }
    if (branches.size() == 1) return std::move(branches.front());
    Node n;
    n.kind = Node::Kind::Alternation;
    n.children = std::move(branches);
    return n;
  }

  Node parse_concat() {
    Node seq;
    seq.kind = Node::Kind::Concat;
    while (!failed() && !at_end() && peek() != '|' && peek() != ')') {
      if (consume("(?i)")) {
        case_insensitive_ = true;  // for the rest of the enclosing group
        continue;
      }
      std::optional<Node> atom = parse_atom();
      if (!atom) continue;
      seq.children.push_back(parse_quantifiers(std::move(*atom)));
    }
    return seq;
  }

  std::optional<Node> parse_atom() {
    const std::size_t start = pos_;
    const char c = peek();
    switch (c) {
      case '(':
        return parse_group();
      case '[':
        return parse_class();
      case '.':
        ++pos_;
        return set_node(CodePointSet::of('\n'), true);
      case '^':
        ++pos_;
        return Node{Node::Kind::TextStart, {}, false, {}, 0, 0};
      case '$':
        ++pos_;
        return Node{Node::Kind::TextEnd, {}, false, {}, 0, 0};
      case '\\':
        return parse_escape();
      case '*':
      case '+':
      case '?':
      case '{':
        fail_at(start, "repetition without an operand");
        return std::nullopt;
      default:
        return set_node(folded(CodePointSet::of(next_code_point())));
    }
  }

  std::optional<Node> parse_group() {
    const std::size_t start = pos_;
    ++pos_;
    if (consume("?:")) {
      // non-capturing group
    } else if (!at_end() && peek() == '?') {
      fail_at(start, "unsupported group syntax");
      return std::nullopt;
    }
    const bool outer_case_insensitive = case_insensitive_;
    Node inner = parse_alternation();
    case_insensitive_ = outer_case_insensitive;
    if (failed()) return std::nullopt;
    if (at_end() || peek() != ')') {
      fail_at(start, "unclosed group");
      return std::nullopt;
    }
    ++pos_;
    return inner;
  }

  // An escape outside a class: "\b", a class escape, or an escaped literal.
  std::optional<Node> parse_escape() {
    const std::size_t start = pos_;
    ++pos_;
    if (at_end()) {
      fail_at(start, "incomplete escape");
      return std::nullopt;
    }
    if (peek() == 'b') {
      ++pos_;
      return Node{Node::Kind::Boundary, {}, false, {}, 0, 0};
    }
    if (peek() == 'A' || peek() == 'z') {
      const bool text_start = peek() == 'A';
      ++pos_;
      return Node{text_start ? Node::Kind::TextStart : Node::Kind::TextEnd, {}, false, {}, 0, 0};
    }
    pos_ = start;
    bool negated = false;
    std::optional<CodePointSet> set = parse_class_escape(negated);
    if (!set) return std::nullopt;
    return set_node(folded(std::move(*set)), negated);
  }

  // "\d", "\s", "\D", "\S", "\n", "\t", "\r" or an escaped punctuation character.
  std::optional<CodePointSet> parse_class_escape(bool& negated) {
    const std::size_t start = pos_;
    ++pos_;
    if (at_end()) {
      fail_at(start, "incomplete escape");
      return std::nullopt;
    }
    const char c = peek();
    ++pos_;
    switch (c) {
      case 'd':
        return decimal_digits();
      case 's':
        return white_space();
      case 'D':
        negated = true;
        return decimal_digits();
      case 'S':
        negated = true;
        return white_space();
      case 'n':
        return CodePointSet::of('\n');
      case 't':
        return CodePointSet::of('\t');
      case 'r':
        return CodePointSet::of('\r');
      default:
        break;
    }
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x80 && !std::isalnum(byte) && byte > 0x20) return CodePointSet::of(byte);
    fail_at(start, "unsupported escape");
    return std::nullopt;
  }

  std::optional<Node> parse_class() {
    const std::size_t start = pos_;
    ++pos_;
    const bool negated = consume("^");
    CodePointSet members;
    bool first = true;
    while (true) {
      if (at_end()) {
        fail_at(start, "unclosed character class");
        return std::nullopt;
      }
      if (peek() == ']' && !first) break;
      first = false;
      if (peek() == '[') {
        fail_at(pos_, "nested character classes are not supported");
        return std::nullopt;
      }
      std::optional<char32_t> low = parse_class_char(members);
      if (failed()) return std::nullopt;
      if (!low) continue;  // a class escape such as "\s" went straight into `members`
      const bool is_range = pos_ + 1 < text_.size() && peek() == '-' && text_[pos_ + 1] != ']';
      if (!is_range) {
        members.add(*low, *low);
        continue;
      }
      const std::size_t dash = pos_;
      ++pos_;
      CodePointSet unused;
      std::optional<char32_t> high = parse_class_char(unused);
      if (failed()) return std::nullopt;
      if (!high || *high < *low) {
        fail_at(dash, "invalid range in character class");
        return std::nullopt;
      }
      members.add(*low, *high);
    }
    ++pos_;
    return set_node(folded(std::move(members)), negated);
  }

  // One member of a class: a character (returned) or a class escape (added to `into`).
  std::optional<char32_t> parse_class_char(CodePointSet& into) {
    if (peek() != '\\') return next_code_point();
    const std::size_t start = pos_;
    bool negated = false;
    std::optional<CodePointSet> set = parse_class_escape(negated);
    if (!set) return std::nullopt;
    if (negated) {
      fail_at(start, "negated class escapes inside a class are not supported");
      return std::nullopt;
    }
    if (set->is_single()) return set->ranges().front().first;
    into.add(*set);
    return std::nullopt;
  }

  Node parse_quantifiers(Node atom) {
    while (!failed() && !at_end()) {
      std::uint32_t min = 0;
      std::uint32_t max = 0;
      const std::size_t start = pos_;
      const char c = peek();
      if (c == '?') {
        min = 0, max = 1, ++pos_;
      } else if (c == '*') {
        min = 0, max = kUnbounded, ++pos_;
      } else if (c == '+') {
        min = 1, max = kUnbounded, ++pos_;
      } else if (c == '{') {
        if (!parse_counted(min, max)) return atom;
      } else {
        return atom;
      }
      if (!at_end() && (peek() == '?' || peek() == '+')) {
        fail_at(pos_, "lazy and possessive repetition are not supported");
        return atom;
      }
      if (atom.kind == Node::Kind::Boundary || atom.kind == Node::Kind::TextStart ||
          atom.kind == Node::Kind::TextEnd) {
        fail_at(start, "repetition of an assertion");
        return atom;
      }
      Node rep;
      rep.kind = Node::Kind::Repeat;
      rep.min = min;
      rep.max = max;
      rep.children.push_back(std::move(atom));
      atom = std::move(rep);
    }
    return atom;
  }

  bool parse_counted(std::uint32_t& min, std::uint32_t& max) {
    const std::size_t start = pos_;
    ++pos_;
    const auto number = [&](std::uint32_t& out) {
      const std::size_t digits_start = pos_;
      std::uint64_t value = 0;
      while (!at_end() && peek() >= '0' && peek() <= '9') {
        value = value * 10 + static_cast<std::uint64_t>(peek() - '0');
        if (value > kMaxRepeat) {
          fail_at(start, "repetition count too large");
          return false;
        }
        ++pos_;
      }
      out = static_cast<std::uint32_t>(value);
      return pos_ > digits_start;
    };
    if (!number(min)) {
      fail_at(start, "invalid repetition count");
      return false;
    }
    max = min;
    if (consume(",")) {
      max = kUnbounded;
      if (!at_end() && peek() != '}' && !number(max)) {
        fail_at(start, "invalid repetition count");
        return false;
      }
    }
    if (!consume("}") || max < min) {
      fail_at(start, "invalid repetition count");
      return false;
    }
    return true;
  }

  std::string_view text_;
  std::size_t pos_ = 0;
  bool case_insensitive_ = false;
  std::string error_;
};

// ---------------------------------------------------------------------------------------
// Static facts about nodes, for the word-boundary and linear-time rewrites

bool is_line_run(const Node& n) {
  return n.kind == Node::Kind::Repeat && n.max == kUnbounded &&
         n.children.front().kind == Node::Kind::Set && n.children.front().negated &&
         n.children.front().set == CodePointSet::of('\n');
}

bool starts_with_line_run(const Node& n) {
  if (is_line_run(n)) return true;
  return n.kind == Node::Kind::Concat && !n.children.empty() && is_line_run(n.children.front());
}

bool nullable(const Node& n) {
  switch (n.kind) {
    case Node::Kind::Set:
      return false;
    case Node::Kind::Boundary:
    case Node::Kind::TextStart:
    case Node::Kind::TextEnd:
      return true;
    case Node::Kind::Concat:
      for (const Node& c : n.children) {
        if (!nullable(c)) return false;
      }
      return true;
    case Node::Kind::Alternation:
      for (const Node& c : n.children) {
        if (nullable(c)) return true;
      }
      return false;
    case Node::Kind::Repeat:
      return n.min == 0 || nullable(n.children.front());
  }
  return true;
}

// The characters a node may consume, or nullopt when that includes a negated class.
std::optional<CodePointSet> consumable(const Node& n) {
  if (n.kind == Node::Kind::Set) {
    if (n.negated) return std::nullopt;
    return n.set;
  }
  CodePointSet all;
  for (const Node& c : n.children) {
    std::optional<CodePointSet> part = consumable(c);
    if (!part) return std::nullopt;
    all.add(*part);
  }
  return all;
}

std::optional<CodePointSet> edge_set(const Node& n, bool from_end);

// The characters that a match of items[begin, end) in sequence can start with (from_end:
// end with); nullopt when unknown.
std::optional<CodePointSet> edge_set_of(const std::vector<Node>& items, std::size_t begin,
                                        std::size_t end, bool from_end) {
  CodePointSet all;
  for (std::size_t k = begin; k < end; ++k) {
    const Node& c = items[from_end ? end - 1 - (k - begin) : k];
    if (c.kind == Node::Kind::Boundary) continue;
    const bool optional_set_run = c.kind == Node::Kind::Repeat && c.min == 0;
    std::optional<CodePointSet> part =
        edge_set(optional_set_run ? c.children.front() : c, from_end);
    if (!part) return std::nullopt;
    all.add(*part);
    if (!nullable(c)) return all;
  }
  return std::nullopt;
}

// The characters a match of `n` can start with (from_end: end with); nullopt when unknown
// (a negated class, or a node that may match the empty string).
std::optional<CodePointSet> edge_set(const Node& n, bool from_end) {
  switch (n.kind) {
    case Node::Kind::Set:
      if (n.negated) return std::nullopt;
      return n.set;
    case Node::Kind::Boundary:
    case Node::Kind::TextStart:
    case Node::Kind::TextEnd:
      return std::nullopt;
    case Node::Kind::Repeat:
      if (n.min == 0) return std::nullopt;
      return edge_set(n.children.front(), from_end);
    case Node::Kind::Alternation: {
      CodePointSet all;
      for (const Node& c : n.children) {
        std::optional<CodePointSet> part = edge_set(c, from_end);
        if (!part) return std::nullopt;
        all.add(*part);
      }
      return all;
    }
    case Node::Kind::Concat:
      return edge_set_of(n.children, 0, n.children.size(), from_end);
  }
  return std::nullopt;
}

CodePointSet intersection(const CodePointSet& a, const CodePointSet& b) {
  std::vector<CodePointSet::Range> out;
  auto x = a.ranges().begin();
  auto y = b.ranges().begin();
  while (x != a.ranges().end() && y != b.ranges().end()) {
    const char32_t first = std::max(x->first, y->first);
    const char32_t last = std::min(x->second, y->second);
    if (first <= last) out.emplace_back(first, last);
    if (x->second < y->second) {
      ++x;
    } else {
      ++y;
    }
  }
  return CodePointSet(std::move(out));
}

const CodePointSet& known_non_word_characters() {
  static const CodePointSet non_word = [] {
    CodePointSet set({{0x00, 0x2F}, {0x3A, 0x40}, {0x5B, 0x5E}, {0x60, 0x60}, {0x7B, 0x7F}});
    set.add(white_space());
    return set;
  }();
  return non_word;
}

enum class Side { AlwaysWord, AlwaysNonWord, Unknown };

Side classify(const std::optional<CodePointSet>& set) {
  if (!set || set->empty()) return Side::Unknown;
  if (set->is_subset_of(known_word_characters())) return Side::AlwaysWord;
  if (set->is_subset_of(known_non_word_characters())) return Side::AlwaysNonWord;
  return Side::Unknown;
}

// ---------------------------------------------------------------------------------------
// The set test's form: cheaper for Hyperscan, never matching fewer texts

// Whether the set test spells a class with many non-ASCII members as all of non-ASCII.
bool widened_in_set_test(const CodePointSet& set) {
  constexpr char32_t kManyNonAscii = 8;
  char32_t non_ascii = 0;
  for (const auto& [first, last] : set.ranges()) {
    if (last >= 0x80) non_ascii += last - std::max<char32_t>(first, 0x80) + 1;
  }
  return non_ascii > kManyNonAscii;
}

std::uint32_t saturated(std::uint64_t n) {
  return n >= kUnbounded ? kUnbounded : static_cast<std::uint32_t>(n);
}

// The fewest and most characters a match of `n` takes (max kUnbounded when unbounded).
std::pair<std::uint32_t, std::uint32_t> width(const Node& n) {
  switch (n.kind) {
    case Node::Kind::Set:
      return {1, 1};
    case Node::Kind::Boundary:
    case Node::Kind::TextStart:
    case Node::Kind::TextEnd:
      return {0, 0};
    case Node::Kind::Concat: {
      std::uint64_t low = 0;
      std::uint64_t high = 0;
      for (const Node& c : n.children) {
        const auto [c_low, c_high] = width(c);
        low = saturated(low + c_low);
        high = saturated(high + c_high);
      }
      return {static_cast<std::uint32_t>(low), static_cast<std::uint32_t>(high)};
    }
    case Node::Kind::Alternation: {
      std::uint32_t low = kUnbounded;
      std::uint32_t high = 0;
      for (const Node& c : n.children) {
        const auto [c_low, c_high] = width(c);
        low = std::min(low, c_low);
        high = std::max(high, c_high);
      }
      return {n.children.empty() ? 0 : low, high};
    }
    case Node::Kind::Repeat: {
      const auto [c_low, c_high] = width(n.children.front());
      const std::uint32_t high = (n.max == kUnbounded || c_high == kUnbounded)
                                     ? kUnbounded
                                     : saturated(std::uint64_t{n.max} * c_high);
      return {saturated(std::uint64_t{n.min} * c_low), high};
    }
  }
  return {0, kUnbounded};
}

bool is_anchor(const Node& n) {
  return n.kind == Node::Kind::TextStart || n.kind == Node::Kind::TextEnd;
}

// A branch's leading (from_end: trailing) pieces, shortened where that keeps the set of
// texts with a match: an optional piece at an open end goes, a counted repeat there keeps
// only its least count (a longer one holds it). Word boundaries do not count: the set
// test drops them.
void trim_open_end(std::vector<Node>& items, bool from_end) {
  while (true) {
    std::size_t at = 0;
    bool found = false;
    for (std::size_t k = 0; k < items.size(); ++k) {
      const std::size_t i = from_end ? items.size() - 1 - k : k;
      if (items[i].kind == Node::Kind::Boundary) continue;
      at = i;
      found = true;
      break;
    }
    if (!found || items[at].kind != Node::Kind::Repeat) return;
    Node& end = items[at];
    if (end.min == 0) {
      items.erase(items.begin() + static_cast<std::ptrdiff_t>(at));
      continue;
    }
    end.max = end.min;
    return;
  }
}

// A run this long is selective on its own.
constexpr std::uint32_t kLongRun = 12;
// Longer openings are literals that Hyperscan finds quickly; they stay.
constexpr std::uint32_t kShortOpening = 2;

// An opening of one or two characters in front of a long run of one class, whose
// characters all belong to that class, joins the run (a superset: "r[0-9A-Za-z]{24}"
// becomes "[0-9A-Za-z]{25}"). Hyperscan otherwise starts a counted repeat at every
// occurrence of such a frequent character, which costs more than confirming the few extra
// texts. Returns whether the branch was widened.
bool join_long_run(std::vector<Node>& items) {
  std::size_t run = 0;
  for (; run < items.size(); ++run) {
    const Node& n = items[run];
    const bool long_run = n.kind == Node::Kind::Repeat && n.min >= kLongRun &&
                          n.children.front().kind == Node::Kind::Set &&
                          !n.children.front().negated &&
                          !widened_in_set_test(n.children.front().set);
    if (long_run) break;
  }
  if (run == items.size()) return false;
  const CodePointSet& members = items[run].children.front().set;
  std::uint32_t low = 0;
  std::uint32_t high = 0;
  std::size_t first = run;
  while (first > 0) {
    const Node& n = items[first - 1];
    if (is_anchor(n)) return false;
    const std::optional<CodePointSet> chars = consumable(n);
    const auto [n_low, n_high] = width(n);
    if (n.kind != Node::Kind::Boundary &&
        (!chars || !chars->is_subset_of(members) || n_high > kShortOpening)) {
      return false;
    }
    low += n_low;
    high += n_high;
    if (high > kShortOpening) return false;
    --first;
  }
  if (high == 0) return false;
  Node& joined = items[run];
  joined.min = std::min(kMaxRepeat, joined.min + low);
  joined.max = joined.max == kUnbounded ? kUnbounded : joined.max + high;
  if (joined.max != kUnbounded && joined.max > kMaxRepeat) joined.max = kUnbounded;
  items.erase(items.begin(), items.begin() + static_cast<std::ptrdiff_t>(run));
  return true;
}

// One top-level branch in its set-test form; `widened` is set when it matches more texts.
Node set_test_branch(Node branch, bool& widened) {
  std::vector<Node> items;
  if (branch.kind == Node::Kind::Concat) {
    items = std::move(branch.children);
  } else {
    items.push_back(std::move(branch));
  }
  const auto inner = std::find_if(items.begin(), items.end(),
                                  [](const Node& n) { return n.kind != Node::Kind::Boundary; });
  const bool alone = inner != items.end() && std::all_of(inner + 1, items.end(), [](const Node& n) {
                       return n.kind == Node::Kind::Boundary;
                     });
  if (alone && inner->kind == Node::Kind::Alternation) {
    for (Node& c : inner->children) c = set_test_branch(std::move(c), widened);
  } else if (alone && inner->kind == Node::Kind::Concat) {
    *inner = set_test_branch(std::move(*inner), widened);
  } else {
    trim_open_end(items, /*from_end=*/false);
    trim_open_end(items, /*from_end=*/true);
    if (join_long_run(items)) {
      widened = true;
      trim_open_end(items, /*from_end=*/false);
      trim_open_end(items, /*from_end=*/true);
    }
  }
  Node out;
  out.kind = Node::Kind::Concat;
  out.children = std::move(items);
  return out;
}

Node set_test_form(Node root, bool& widened) {
  if (root.kind == Node::Kind::Alternation) {
    for (Node& c : root.children) c = set_test_branch(std::move(c), widened);
    return root;
  }
  return set_test_branch(std::move(root), widened);
}

// ---------------------------------------------------------------------------------------
// Emitting

void append_code_point(std::string& out, char32_t c) {
  const bool plain = (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
  if (plain) {
    out.push_back(static_cast<char>(c));
  } else {
    out += fmt::format("\\x{{{:x}}}", static_cast<std::uint32_t>(c));
  }
}

void append_class_body(std::string& out, const CodePointSet& set) {
  for (const auto& [first, last] : set.ranges()) {
    append_code_point(out, first);
    if (last == first) continue;
    if (last > first + 1) out.push_back('-');
    append_code_point(out, last);
  }
}

void append_set(std::string& out, const Node& n) {
  if (!n.negated && n.set.is_single()) {
    append_code_point(out, n.set.ranges().front().first);
    return;
  }
  out += n.negated ? "[^" : "[";
  append_class_body(out, n.set);
  out.push_back(']');
}

// The word characters of "\b": Alphabetic, marks, decimal digits, connector punctuation
// and Join_Control, as one character of a look-around. ASCII is decided by a plain class
// first, so the property lookups run for other characters only.
const std::string& word_class() {
  static const std::string cls = [] {
    std::string s =
        "(?:[0-9A-Z_a-z]|(?=[^\\x{0}-\\x{7f}])[\\p{Alphabetic}\\p{M}\\p{Pc}\\p{Join_Control}";
    append_class_body(s, decimal_digits());
    s += "])";
    return s;
  }();
  return cls;
}

// The Hyperscan form of a class: its ASCII members exactly and, when it holds many
// non-ASCII members, all of non-ASCII instead (a superset that keeps the set database
// small; the exact pattern confirms). Returns false when it widened the class.
bool append_set_widened(std::string& out, const Node& n) {
  CodePointSet narrowed;
  for (const auto& [first, last] : n.set.ranges()) {
    if (first < 0x80) narrowed.add(first, std::min<char32_t>(last, 0x7F));
  }
  if (n.negated || !widened_in_set_test(n.set)) {
    append_set(out, n);
    return true;
  }
  narrowed.add(0x80, 0x10FFFF);
  append_set(out, set_node(narrowed));
  return false;
}

enum class Target { Pcre2, Hyperscan };

class Emitter {
 public:
  Emitter(Target target, bool optimise) : target_(target), optimise_(optimise) {}

  std::string emit_pattern(const Node& root) {
    if (remember_line_run(root)) {
      emit_remembered(root);
    } else if (root.kind == Node::Kind::Concat) {
      emit_concat(root, /*top_level=*/true);
    } else {
      emit(root);
    }
    return std::move(out_);
  }

  bool inexact() const { return inexact_; }
  std::uint32_t line_run_sites() const { return line_run_sites_; }

 private:
  void emit(const Node& n) {
    switch (n.kind) {
      case Node::Kind::Set:
        emit_set(n);
        return;
      case Node::Kind::Boundary:
        emit_boundary(std::nullopt, std::nullopt);
        return;
      case Node::Kind::TextStart:
        out_ += "\\A";
        return;
      case Node::Kind::TextEnd:
        out_ += "\\z";
        return;
      case Node::Kind::Concat:
        out_ += "(?:";
        emit_concat(n, /*top_level=*/false);
        out_ += ")";
        return;
      case Node::Kind::Alternation:
        out_ += "(?:";
        for (std::size_t i = 0; i < n.children.size(); ++i) {
          if (i > 0) out_.push_back('|');
          if (remember_line_run(n.children[i])) {
            emit_remembered(n.children[i]);
          } else {
            emit(n.children[i]);
          }
        }
        out_ += ")";
        return;
      case Node::Kind::Repeat:
        emit_repeat(n);
        return;
    }
  }

  // A branch "[^\n]*S" outside any repetition: whether it matches at position q depends
  // only on the text from q to the end of its line (and on what follows the branch, which
  // is fixed), so a failure at q is a failure at every later q on that line.
  bool remember_line_run(const Node& n) const {
    constexpr std::uint32_t kMaxSites = 127;  // callout numbers stop at 255
    return target_ == Target::Pcre2 && optimise_ && repeat_depth_ == 0 &&
           line_run_sites_ < kMaxSites && starts_with_line_run(n);
  }

  void emit_remembered(const Node& n) {
    const std::uint32_t site = line_run_sites_++;
    out_ += fmt::format("(?C{})(?:", 2 * site + 1);
    emit(n);
    out_ += fmt::format("|(?C{})(*FAIL))", 2 * site + 2);
  }

  void emit_set(const Node& n) {
    if (target_ == Target::Pcre2) {
      append_set(out_, n);
    } else if (!append_set_widened(out_, n)) {
      inexact_ = true;
    }
  }

  void emit_repeat(const Node& n) {
    ++repeat_depth_;
    emit_repeat_body(n);
    --repeat_depth_;
  }

  void emit_repeat_body(const Node& n) {
    const Node& child = n.children.front();
    if (child.kind == Node::Kind::Set) {
      emit_set(child);
    } else {
      out_ += "(?:";
      if (child.kind == Node::Kind::Concat) {
        emit_concat(child, /*top_level=*/false);
      } else {
        emit(child);
      }
      out_ += ")";
    }
    if (n.min == 0 && n.max == 1) {
      out_ += "?";
    } else if (n.min == 0 && n.max == kUnbounded) {
      out_ += "*";
    } else if (n.min == 1 && n.max == kUnbounded) {
      out_ += "+";
    } else if (n.max == kUnbounded) {
      out_ += fmt::format("{{{},}}", n.min);
    } else if (n.min == n.max) {
      out_ += fmt::format("{{{}}}", n.min);
    } else {
      out_ += fmt::format("{{{},{}}}", n.min, n.max);
    }
  }

  void emit_concat(const Node& n, bool top_level) {
    const std::vector<Node>& items = n.children;
    std::optional<CodePointSet> prefix_chars = CodePointSet{};
    for (std::size_t i = 0; i < items.size(); ++i) {
      const Node& item = items[i];
      if (item.kind == Node::Kind::Boundary) {
        std::optional<CodePointSet> prev;
        std::optional<CodePointSet> next;
        prev = edge_set_of(items, 0, i, /*from_end=*/true);
        next = edge_set_of(items, i + 1, items.size(), /*from_end=*/false);
        emit_boundary(prev, next);
      } else {
        emit(item);
      }
      if (top_level && target_ == Target::Pcre2 && optimise_ &&
          skip_after(items, i, prefix_chars)) {
        out_ += "(*SKIP)";
      }
    }
  }

  // Whether a failed attempt that got past the unbounded run items[i] lets the search go
  // on from the run's end instead of the next character. True when the run is a greedy
  // X* or X+ that is followed by a required character outside X, and everything before it
  // consumes only characters of X: an attempt from any later start inside the run ends
  // its run at the same place and fails the same way there. This keeps patterns such as
  // "\b[a-z.]+@..." linear instead of quadratic on long runs without the suffix.
  static bool skip_after(const std::vector<Node>& items, std::size_t i,
                         std::optional<CodePointSet>& prefix_chars) {
    const Node& item = items[i];
    const bool is_run = item.kind == Node::Kind::Repeat && item.max == kUnbounded &&
                        item.children.front().kind == Node::Kind::Set;
    bool result = false;
    if (is_run && prefix_chars && i + 1 < items.size()) {
      const Node& run_set = item.children.front();
      const Node& next = items[i + 1];
      const bool next_required =
          next.kind == Node::Kind::Set || (next.kind == Node::Kind::Repeat && next.min > 0 &&
                                           next.children.front().kind == Node::Kind::Set);
      const Node* next_set = !next_required                 ? nullptr
                             : next.kind == Node::Kind::Set ? &next
                                                            : &next.children.front();
      if (next_set != nullptr && !next_set->negated) {
        const bool prefix_inside_run = run_set.negated ? !prefix_chars->intersects(run_set.set)
                                                       : prefix_chars->is_subset_of(run_set.set);
        const bool next_outside_run = run_set.negated ? next_set->set.is_subset_of(run_set.set)
                                                      : !next_set->set.intersects(run_set.set);
        result = prefix_inside_run && next_outside_run;
      }
    }
    if (prefix_chars) {
      std::optional<CodePointSet> part = consumable(item);
      if (part) {
        prefix_chars->add(*part);
      } else {
        prefix_chars.reset();
      }
    }
    return result;
  }

  void emit_boundary(const std::optional<CodePointSet>& prev,
                     const std::optional<CodePointSet>& next) {
    if (target_ == Target::Hyperscan) {
      inexact_ = true;  // a superset: the exact form confirms
      return;
    }
    const std::string& w = word_class();
    if (!optimise_) {
      out_ += "(?:(?<=" + w + ")(?!" + w + ")|(?<!" + w + ")(?=" + w + "))";
      return;
    }
    // Where one neighbour is known, a boundary is a single look-around on the other side.
    switch (classify(next)) {
      case Side::AlwaysWord:
        out_ += "(?<!" + w + ")";
        return;
      case Side::AlwaysNonWord:
        out_ += "(?<=" + w + ")";
        return;
      case Side::Unknown:
        break;
    }
    switch (classify(prev)) {
      case Side::AlwaysWord:
        out_ += "(?!" + w + ")";
        return;
      case Side::AlwaysNonWord:
        out_ += "(?=" + w + ")";
        return;
      case Side::Unknown:
        break;
    }
    // The next character is one of a known mixed set: its own class decides which side
    // to look at, which also leaves PCRE2 a set of first characters to search for.
    if (next) {
      const CodePointSet word_part = intersection(*next, known_word_characters());
      const CodePointSet non_word_part = intersection(*next, known_non_word_characters());
      CodePointSet classified = word_part;
      classified.add(non_word_part);
      if (classified == *next) {
        std::string word_next;
        std::string non_word_next;
        append_class_body(word_next, word_part);
        append_class_body(non_word_next, non_word_part);
        out_ +=
            "(?:(?=[" + word_next + "])(?<!" + w + ")|(?=[" + non_word_next + "])(?<=" + w + "))";
        return;
      }
    }
    out_ += "(?:(?<=" + w + ")(?!" + w + ")|(?<!" + w + ")(?=" + w + "))";
  }

  Target target_;
  bool optimise_;
  std::string out_;
  bool inexact_ = false;
  int repeat_depth_ = 0;
  std::uint32_t line_run_sites_ = 0;
};

}  // namespace

Result<TranslatedPattern, std::string> translate_pattern(std::string_view pattern,
                                                         TranslateOptions options) {
  Result<Node, std::string> root = Parser(pattern).parse();
  if (!root) return Unexpected{root.error()};
  TranslatedPattern out;
  Emitter pcre2(Target::Pcre2, options.optimise);
  out.pcre2 = pcre2.emit_pattern(*root);
  out.line_run_sites = pcre2.line_run_sites();
  bool widened = false;
  const Node set_test = options.optimise ? set_test_form(*root, widened) : *root;
  Emitter hyperscan(Target::Hyperscan, options.optimise);
  out.hyperscan = hyperscan.emit_pattern(set_test);
  out.hyperscan_exact = !hyperscan.inexact() && !widened;
  return out;
}

}  // namespace qm::scanner
