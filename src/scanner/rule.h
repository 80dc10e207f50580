#pragma once

// The vocabulary of detection: what a rule or finding does, and the rule record.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace qm::scanner {

// Stored in one byte; the order of the values is part of the contract.
enum class Action : std::uint8_t { Ignore, Warn, Block, Redact, PasteWithMatch };

// "Ignore", "Warn", "Block", "Redact", "PasteWithMatch": the form an action takes in
// every console line and debug text.
std::string_view action_name(Action action) noexcept;

// The same name as a new text: the label of a pick-list option.
std::string action_label(Action action);

// Severity level of a finding with this action; Ignore yields no finding.
std::optional<std::uint8_t> severity(Action action) noexcept;

// The word stored as the `action` of an incident ("WARNED", "BLOCKED", "REDACTED",
// "FORMATTED"); Ignore has none.
std::optional<std::string_view> audit_word(Action action) noexcept;

struct Rule {
  std::string name;
  std::string pattern;
  Action action = Action::Ignore;
  std::uint8_t risk_score = 0;

  friend bool operator==(const Rule&, const Rule&) = default;
};

}  // namespace qm::scanner
