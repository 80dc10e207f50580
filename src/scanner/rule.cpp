/*
 * Maps each Action to its fixed spelling, its severity level and its audit word; a value outside
 * the five enumerators falls through every switch to the answers Ignore gets.
 */
#include "scanner/rule.h"

namespace qm::scanner {

std::string_view action_name(Action action) noexcept {
  switch (action) {
    case Action::Ignore:
      return "Ignore";
    case Action::Warn:
      return "Warn";
    case Action::Block:
      return "Block";
    case Action::Redact:
      return "Redact";
    case Action::PasteWithMatch:
      return "PasteWithMatch";
  }
  return "Ignore";
}

std::string action_label(Action action) { return std::string(action_name(action)); }

// Block ranks above Redact, PasteWithMatch and Warn, in that order; sort_matches puts higher
// levels first, and scan drops a rule whose action yields nullopt.
std::optional<std::uint8_t> severity(Action action) noexcept {
  switch (action) {
    case Action::Ignore:
      return std::nullopt;
    case Action::Warn:
      return 2;
    case Action::Block:
      return 5;
    case Action::Redact:
      return 4;
    case Action::PasteWithMatch:
      return 3;
  }
  return std::nullopt;
}

std::optional<std::string_view> audit_word(Action action) noexcept {
  switch (action) {
    case Action::Ignore:
      return std::nullopt;
    case Action::Warn:
      return "WARNED";
    case Action::Block:
      return "BLOCKED";
    case Action::Redact:
      return "REDACTED";
    case Action::PasteWithMatch:
      return "FORMATTED";
  }
  return std::nullopt;
}

}  // namespace qm::scanner
