// qm-scan [--quiet]: reads JSON Lines on standard input, each line one JSON string (a
// text), and writes one JSON object line per input, scanned with the built-in rule table
// and its start actions:
//   "rules"      ascending indices of the rules whose pattern matches somewhere;
//   "spans"      rule index (decimal string) -> [[start, end], ...] UTF-8 byte offsets of
//                that rule's successive matches, for every rule in "rules";
//   "term"       position of the banned term that tier 2 finds, or null;
//   "findings"   what scan returns: {"rule_name", "rule_index", "action", "severity",
//                "risk_score"} with the action's name;
//   "rewritten"  the text after apply_action of every Redact and PasteWithMatch finding;
//   "preview"    make_preview of the text and the findings.
// A line that is not a JSON string gives {"error": "..."} instead. --quiet leaves out
// the tier-2 console line. Offsets refer to the text as scanned: JSON strings are always
// well-formed UTF-8.

#include <iostream>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "base/console.h"
#include "scanner/default_rules.h"
#include "scanner/engine.h"
#include "scanner/match_spans.h"
#include "scanner/rewrite.h"
#include "scanner/scan.h"

namespace {

using qm::scanner::Action;
using qm::scanner::Engine;
using qm::scanner::ScanMatch;
using Json = nlohmann::ordered_json;

Json report(const Engine& engine, const std::string& text, qm::scanner::TermLine term_line) {
  Json out;
  const std::vector<std::size_t> rules = engine.matching_rules(text);
  out["rules"] = rules;
  Json spans = Json::object();
  for (const std::size_t rule : rules) {
    Json list = Json::array();
    for (const qm::scanner::Span& span : qm::scanner::all_matches(engine.rule_regex(rule), text)) {
      list.push_back({span.start, span.end});
    }
    spans[std::to_string(rule)] = std::move(list);
  }
  out["spans"] = std::move(spans);
  const std::optional<std::size_t> term = engine.first_banned_term(text);
  out["term"] = term ? Json(*term) : Json(nullptr);

  const std::vector<ScanMatch> findings = qm::scanner::scan(engine, text, term_line);
  Json listed = Json::array();
  std::string rewritten = text;
  for (const ScanMatch& f : findings) {
    listed.push_back({{"rule_name", f.rule_name},
                      {"rule_index", f.rule_index},
                      {"action", qm::scanner::action_name(f.action)},
                      {"severity", f.severity},
                      {"risk_score", f.risk_score}});
    if (f.action == Action::Redact || f.action == Action::PasteWithMatch) {
      rewritten = qm::scanner::apply_action(engine, rewritten, f);
    }
  }
  out["findings"] = std::move(listed);
  out["rewritten"] = std::move(rewritten);
  out["preview"] = qm::scanner::make_preview(engine, text, findings);
  return out;
}

void write(const Json& json) {
  qm::console::write_line(qm::console::Stream::Out,
                          json.dump(-1, ' ', false, Json::error_handler_t::replace));
}

}  // namespace

int main(int argc, char** argv) {
  auto term_line = qm::scanner::TermLine::Print;
  for (int i = 1; i < argc; ++i) {
    if (std::string_view(argv[i]) == "--quiet") {
      term_line = qm::scanner::TermLine::Quiet;
    } else {
      qm::console::err("usage: qm-scan [--quiet] < texts.jsonl");
      return 2;
    }
  }
  auto engine = qm::scanner::build_engine(qm::scanner::default_rules());
  if (!engine) {
    qm::console::err("{}: {}", engine.error().message, engine.error().cause);
    return 1;
  }
  std::string line;
  while (std::getline(std::cin, line)) {
    const Json input = Json::parse(line, nullptr, /*allow_exceptions=*/false);
    if (!input.is_string()) {
      write(Json{{"error", "each line must be one JSON string"}});
      continue;
    }
    write(report(**engine, input.get<std::string>(), term_line));
  }
  return 0;
}
