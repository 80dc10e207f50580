/*
 * Scans one text in two tiers over its well-formed form. The engine's set test names the matching
 * rules, which become findings sorted by severity and then risk. The banned-term matcher then
 * appends at most one Block finding after them. Any index the engine returns is checked against
 * the list it indexes, and a mismatch ends the process.
 */
#include "scanner/scan.h"

#include <algorithm>
#include <cstdlib>
#include <string>

#include "base/console.h"
#include "base/utf8.h"

namespace qm::scanner {
namespace {

// A broken internal invariant: the process ends at once rather than go on wrongly.
[[noreturn]] void index_out_of_range(std::string_view what, std::size_t index, std::size_t size) {
  console::err("internal error: {} index {} outside a list of {}", what, index, size);
  std::abort();
}

}  // namespace

// Ties in severity fall to risk score; stable_sort keeps the engine's order among findings equal
// in both, so two Warn findings of risk 10 stay as reported.
void sort_matches(std::vector<ScanMatch>& matches) {
  std::stable_sort(matches.begin(), matches.end(), [](const ScanMatch& a, const ScanMatch& b) {
    if (a.severity != b.severity) return a.severity > b.severity;
    return a.risk_score > b.risk_score;
  });
}

std::vector<ScanMatch> scan(const Engine& engine, std::string_view text, TermLine term_line) {
  const utf8::WellFormedText well_formed(text);
  const std::string_view subject = well_formed.view();
  std::vector<ScanMatch> findings;

  // Tier 1: the set test runs without the lock; the lock covers lookups and the sort.
  const std::vector<std::size_t> matching = engine.matching_rules(subject);
  if (!matching.empty()) {
    engine.with_rules([&](const std::vector<Rule>& rules) {
      for (const std::size_t index : matching) {
        if (index >= rules.size()) index_out_of_range("rule", index, rules.size());
        const Rule& rule = rules[index];
        const std::optional<std::uint8_t> level = severity(rule.action);
        if (!level) continue;  // Ignore
        findings.push_back(ScanMatch{rule.name, index, rule.action, *level, rule.risk_score});
      }
      // Fewer than two findings are already in order, so the sort is skipped.
      if (findings.size() >= 2) sort_matches(findings);
    });
  }

  // Tier 2, on every text.
  if (const std::optional<std::size_t> position = engine.first_banned_term(subject)) {
    const auto terms = engine.banned_terms();
    if (*position >= terms.size()) index_out_of_range("banned term", *position, terms.size());
    const std::string_view term = terms[*position];
    if (term_line == TermLine::Print) console::out("⚡ Tier 2 (Aho-Corasick) match: '{}'", term);
    // The index is kBannedTermIndexBase plus the term's position, so term 3 gives 9003.
    findings.push_back(ScanMatch{"Banned Term: " + std::string(term),
                                 kBannedTermIndexBase + *position, Action::Block,
                                 *severity(Action::Block), kBannedTermRisk});
  }
  return findings;
}

}  // namespace qm::scanner
