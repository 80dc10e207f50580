#include "scanner/rewrite.h"

#include <fmt/format.h>

#include <algorithm>
#include <optional>
#include <utility>

#include "base/utf8.h"
#include "scanner/match_spans.h"

namespace qm::scanner {

std::string apply_action(const Engine& engine, std::string_view text, const ScanMatch& finding) {
  const utf8::WellFormedText well_formed(text);
  const std::string_view subject = well_formed.view();
  return engine.with_rules([&](const std::vector<Rule>& rules) {
    if (finding.rule_index >= rules.size()) return std::string(subject);
    const Rule& rule = rules[finding.rule_index];
    if (rule.action != Action::Redact && rule.action != Action::PasteWithMatch) {
      return std::string(subject);
    }
    const std::string redaction = fmt::format("[{}_REDACTED]", rule.name);
    std::string out;
    out.reserve(subject.size() + subject.size() / 8 + 64);  // one allocation in most cases
    std::size_t copied = 0;
    MatchCursor cursor(engine.rule_regex(finding.rule_index), subject);
    while (const std::optional<Span> span = cursor.next()) {
      out.append(subject.substr(copied, span->start - copied));
      if (rule.action == Action::Redact) {
        out.append(redaction);
      } else {
        out.append("[MATCH: ");
        out.append(subject.substr(span->start, span->end - span->start));
        out.append("]");
      }
      copied = span->end;
    }
    if (const std::optional<std::size_t> unsearched = cursor.failed_at()) {
      // Fails closed: what no search has cleared is masked, to the end of the text.
      out.append(subject.substr(copied, *unsearched - copied));
      out.append(redaction);
    } else {
      out.append(subject.substr(copied));
    }
    return out;
  });
}

namespace {

// The spans of one rule finding, pulled in text order and only as far as asked.
struct FindingSpans {
  std::size_t finding;  // position in the finding list
  MatchCursor cursor;
  std::optional<Span> head;  // the next span, once a search has reached it
  bool unsearched_given = false;

  // The next span that starts before `bound`: a match, or once, after a failed search,
  // the unsearched rest of the text, from where that search began to `text_end`.
  std::optional<Span> next_before(std::size_t bound, std::size_t text_end) {
    if (const std::optional<Span> match = cursor.next_before(bound)) return match;
    const std::optional<std::size_t> failed_at = cursor.failed_at();
    if (!failed_at || std::exchange(unsearched_given, true)) return std::nullopt;
    return Span{*failed_at, text_end};
  }
};

}  // namespace

std::string make_preview(const Engine& engine, std::string_view text,
                         const std::vector<ScanMatch>& findings) {
  const utf8::WellFormedText well_formed(text);
  const std::string_view subject = well_formed.view();

  std::vector<FindingSpans> sources;
  sources.reserve(findings.size());
  for (std::size_t i = 0; i < findings.size(); ++i) {
    if (findings[i].rule_index >= engine.rule_count()) continue;  // terms, intent: no spans
    sources.push_back({i, MatchCursor(engine.rule_regex(findings[i].rule_index), subject), {}});
  }
  // The source whose next match starts first, if one starts before `bound`: searches
  // stop at the bound, as matches that start later cannot change the preview.
  const auto earliest = [&](std::size_t bound) -> FindingSpans* {
    FindingSpans* best = nullptr;
    for (FindingSpans& s : sources) {
      if (!s.head) s.head = s.next_before(bound, subject.size());
      if (s.head && s.head->start < bound &&
          (best == nullptr || s.head->start < best->head->start)) {
        best = &s;
      }
    }
    return best;
  };

  // Only as much of the masked text as the preview shows is built: regions are pulled in
  // text order until kPreviewChars characters are out.
  std::string masked;
  std::size_t characters = 0;
  std::size_t copied = 0;
  const auto append = [&](std::string_view piece) {
    const std::size_t room = kPreviewChars - characters;
    const std::size_t bytes = utf8::prefix_bytes(piece, room);
    masked.append(piece.substr(0, bytes));
    characters += utf8::length(piece.substr(0, bytes));
  };
  // The mark of the region that ends at `copied`, kept open to a span that begins before.
  struct Mark {
    std::size_t bytes = 0;  // where it begins in `masked`
    std::size_t characters = 0;
    std::size_t named_by = 0;
  };
  Mark last_mark;
  while (characters < kPreviewChars) {
    // A region that opens after the characters still missing cannot show.
    const std::size_t shown_to =
        copied + utf8::prefix_bytes(subject.substr(copied), kPreviewChars - characters);
    FindingSpans* first = earliest(shown_to + 1);
    if (first == nullptr) {
      append(subject.substr(copied));
      break;
    }
    Span region = *first->head;
    std::size_t named_by = first->finding;
    first->head.reset();
    if (region.start < copied) {
      // The rest of a failed search begins where that search began, which can lie before
      // `copied`: searches from there to nearer bounds found nothing, a farther one failed.
      // What is out before `copied` is masked or was cleared by those searches, so the last
      // region grows over the rest and its mark is written again.
      if (region.end <= copied) continue;
      masked.resize(last_mark.bytes);
      characters = last_mark.characters;
      named_by = std::min(named_by, last_mark.named_by);
    } else {
      append(subject.substr(copied, region.start - copied));
      if (characters >= kPreviewChars) break;
      last_mark = {masked.size(), characters};
    }

    // The region: every span that shares a byte with it, through chains.
    for (FindingSpans* next = earliest(region.end); next != nullptr; next = earliest(region.end)) {
      region.end = std::max(region.end, next->head->end);
      named_by = std::min(named_by, next->finding);
      next->head.reset();
    }
    last_mark.named_by = named_by;
    append(fmt::format("[{}_REDACTED]", findings[named_by].rule_name));
    copied = region.end;
  }
  masked.append("...");
  return masked;
}

}  // namespace qm::scanner
