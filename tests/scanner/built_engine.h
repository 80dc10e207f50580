/*
 * Shared test helpers over one Engine, built lazily from default_rules() and kept for the whole
 * test process; rule_matches and rule_spans ask that engine about a single rule.
 */
#pragma once

// The engine built from the built-in table, once per test process.

#include <gtest/gtest.h>

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "scanner/default_rules.h"
#include "scanner/engine.h"
#include "scanner/match_spans.h"

namespace qm::scanner::testing {

inline Engine& built_engine() {
  // A build failure records a test failure and then aborts, because every caller dereferences the
  // engine.
  static std::unique_ptr<Engine> engine = [] {
    auto built = build_engine(default_rules());
    if (!built) {
      ADD_FAILURE() << built.error().message << ": " << built.error().cause;
      std::abort();
    }
    return std::move(*built);
  }();
  return *engine;
}

inline bool rule_matches(std::size_t rule, std::string_view text) {
  const std::vector<std::size_t> rules = built_engine().matching_rules(text);
  return std::find(rules.begin(), rules.end(), rule) != rules.end();
}

inline std::vector<std::string> rule_spans(std::size_t rule, std::string_view text) {
  std::vector<std::string> out;
  // Each Span is a byte range of text, from start up to but not including end, and it is copied
  // out as a string.
  for (const Span& s : all_matches(built_engine().rule_regex(rule), text)) {
    out.emplace_back(text.substr(s.start, s.end - s.start));
  }
  return out;
}

}  // namespace qm::scanner::testing
