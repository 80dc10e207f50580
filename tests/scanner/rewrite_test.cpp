/*
 * Tests apply_action and make_preview. apply_action rewrites a text for one finding according to
 * its rule's current action. make_preview masks the spans of every rule finding and keeps the
 * first kPreviewChars characters. A finding's rule index is looked up again in the engine, so an
 * action changed after the scan is the one applied, and an index past the rule count has no
 * pattern and masks nothing. whole_text_preview, a reference that masks the whole text before
 * cutting it, checks make_preview. Engines with a match limit of 1 show how both behave when a
 * search fails partway.
 */
#include "scanner/rewrite.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "base/utf8.h"
#include "scanner/default_rules.h"
#include "scanner/match_spans.h"
#include "scanner/scan.h"

namespace qm::scanner {
namespace {

// The FailedSearch tests pass 1 as exact_match_limit, so that searches needing backtracking fail;
// the other tests use no limit.
std::unique_ptr<Engine> engine_of(std::vector<Rule> rules,
                                  std::uint32_t exact_match_limit = kNoMatchLimit) {
  auto built = build_engine(std::move(rules), exact_match_limit);
  if (!built) ADD_FAILURE() << built.error().cause;
  return built ? std::move(*built) : nullptr;
}

// Builds the finding a scan would report for this rule: its name, index, current action, that
// action's severity and its risk score.
ScanMatch rule_finding(const Engine& engine, std::uint64_t index) {
  const Rule rule = engine.get_rules()[index];
  return ScanMatch{rule.name, index, rule.action, *severity(rule.action), rule.risk_score};
}

std::string repeat(std::string_view piece, int times) {
  std::string out;
  for (int i = 0; i < times; ++i) out += piece;
  return out;
}

// A three-part dotted token that rule 47 (JWT_Generic) matches. Placed after "Authorization:
// Bearer " it is also inside the span of rule 34.
const std::string kJwt = "eyJhbGciOiJIUzI1NiJ9.eyJzdWIiOiIxIn0.c2ln";

TEST(ApplyAction, ReplacesEveryMatchByTheRulesCurrentAction) {
  const auto engine = engine_of(default_rules());
  const ScanMatch ssn = rule_finding(*engine, 35);
  const ScanMatch phone = rule_finding(*engine, 39);
  // Redact replaces each whole match with a mark named after the rule, and the phone rule's
  // PasteWithMatch wraps the matched text in "[MATCH: ...]".
  EXPECT_EQ(apply_action(*engine, "ab 123-45-6789 cd", ssn), "ab [SSN_US_REDACTED] cd");
  EXPECT_EQ(apply_action(*engine, "123-45-6789 and 123-45-6789", ssn),
            "[SSN_US_REDACTED] and [SSN_US_REDACTED]");
  EXPECT_EQ(apply_action(*engine, "call 212-555-0198 now", phone),
            "call [MATCH: 212-555-0198] now");
  EXPECT_EQ(apply_action(*engine, "no numbers", ssn), "no numbers");
  // The mark holds no match of the SSN pattern, so rewriting already redacted text leaves it as it
  // is.
  EXPECT_EQ(apply_action(*engine, "[SSN_US_REDACTED] cd", ssn), "[SSN_US_REDACTED] cd");
  // Rule index 9220 is past the 48 rules, so there is no pattern to rewrite with and the text
  // comes back unchanged.
  EXPECT_EQ(
      apply_action(*engine, "phishing", ScanMatch{"Banned Term: phi", 9220, Action::Block, 5, 100}),
      "phishing");
}

TEST(ApplyAction, FollowsARuleChangedAfterTheScan) {
  const auto engine = engine_of(default_rules());
  const ScanMatch ssn = rule_finding(*engine, 35);
  const std::vector<std::pair<Action, std::string>> cases = {
      {Action::Warn, "ab 123-45-6789"},
      {Action::Block, "ab 123-45-6789"},
      {Action::Ignore, "ab 123-45-6789"},
      {Action::PasteWithMatch, "ab [MATCH: 123-45-6789]"},
  };
  ::testing::internal::CaptureStdout();
  for (const auto& [action, expected] : cases) {
    // The finding was made while rule 35 was Redact. After each update the same finding follows
    // the new action: Warn, Block and Ignore leave the text, and PasteWithMatch wraps the number.
    engine->update_rule(35, action);
    EXPECT_EQ(apply_action(*engine, "ab 123-45-6789", ssn), expected);
  }
  ::testing::internal::GetCapturedStdout();
}

TEST(ApplyAction, MarksAreInsertedLiterally) {
  // A "$" followed by digits in a rule name or in the matched text must come out literally, not be
  // read as a replacement reference such as $1 or $0.
  const auto engine = engine_of({{"Cash$1", R"(\$\d+)", Action::PasteWithMatch, 10},
                                 {"Dollar$0", R"(\$\d+)", Action::Redact, 10}});
  EXPECT_EQ(apply_action(*engine, "pay $100 now", rule_finding(*engine, 0)),
            "pay [MATCH: $100] now");
  EXPECT_EQ(apply_action(*engine, "pay $100 now", rule_finding(*engine, 1)),
            "pay [Dollar$0_REDACTED] now");
}

struct PreviewCase {
  const char* what;
  std::string text;
  std::vector<std::uint64_t> rules;  // rule findings, in list order
  std::string preview;
};

TEST(MakePreview, MasksRegionsAndKeepsTwentyCharacters) {
  const auto engine = engine_of(default_rules());
  // The cut counts UTF-8 characters and always appends "...", even to text shorter than twenty
  // characters. Twenty-five four-byte emoji keep twenty, 80 bytes plus the dots.
  const std::vector<PreviewCase> cases = {
      {"a redaction mark fills the preview", "ab 123-45-6789 cd", {35}, "ab [SSN_US_REDACTED]..."},
      {"short text", "abcde", {}, "abcde..."},
      {"exactly twenty characters", "abcdefghijklmnopqrst", {}, "abcdefghijklmnopqrst..."},
      {"characters, not bytes: 83 bytes", repeat("😀", 25), {}, repeat("😀", 20) + "..."},
      {"a span inside another is one region",
       "Authorization: Bearer " + kJwt,
       {34, 47},
       "[Bearer_Header_REDAC..."},
      {"the first finding in the list names the region",
       "Authorization: Bearer " + kJwt,
       {47, 34},
       "[JWT_Generic_REDACTE..."},
      {"Warn spans are masked too", "net 10.1.2.3", {42}, "net [IP_Internal_RED..."},
      {"banned terms stay readable", "phishing is a term here", {}, "phishing is a term h..."},
  };
  for (const PreviewCase& c : cases) {
    std::vector<ScanMatch> findings;
    for (const std::uint64_t rule : c.rules) findings.push_back(rule_finding(*engine, rule));
    // A finding whose index is past the rule count is added to every case, and it must never mask
    // anything, as the "phishing" case shows.
    findings.push_back(ScanMatch{"Banned Term: phi", 9220, Action::Block, 5, 100});
    EXPECT_EQ(make_preview(*engine, c.text, findings), c.preview) << c.what;
  }
}

TEST(MakePreview, ChainsMergeAndTouchingSpansStaySeparate) {
  const auto engine = engine_of({{"A", "abc", Action::Warn, 1},
                                 {"B", "cde", Action::Warn, 1},
                                 {"C", "efg", Action::Warn, 1},
                                 {"D", "gh", Action::Warn, 1}});
  const auto findings = [&](std::vector<std::uint64_t> rules) {
    std::vector<ScanMatch> out;
    for (const std::uint64_t r : rules) out.push_back(rule_finding(*engine, r));
    return out;
  };
  // In "xabcdefgx", A (1 to 4), B (3 to 6) and C (5 to 8) overlap in a chain and become one
  // region, named by C because it is first in the list. In "abcgh", A ends at 3 where D starts, so
  // the two only touch and each gets a mark.
  EXPECT_EQ(make_preview(*engine, "xabcdefgx", findings({2, 0, 1})), "x[C_REDACTED]x...");
  EXPECT_EQ(make_preview(*engine, "abcgh", findings({0, 3})), "[A_REDACTED][D_REDAC...");
}

TEST(MakePreview, IsTheSameForEveryFindingOfOneScan) {
  const auto engine = engine_of(default_rules());
  const std::string text = "phishing 123-45-6789 at 10.0.0.7";
  ::testing::internal::CaptureStdout();
  const std::vector<ScanMatch> findings = scan(*engine, text);
  ::testing::internal::GetCapturedStdout();
  // The scan also finds the banned term and the internal address. The term stays readable, and the
  // address lies past the twenty characters kept.
  EXPECT_EQ(make_preview(*engine, text, findings), "phishing [SSN_US_RED...");
}

// The preview by its definition: every span of every rule finding, regions merged
// through chains over the whole text, the masked text cut after kPreviewChars characters.
std::string whole_text_preview(const Engine& engine, std::string_view text,
                               const std::vector<ScanMatch>& findings) {
  struct Owned {
    Span span;
    std::size_t finding;
  };
  std::vector<Owned> spans;
  for (std::size_t i = 0; i < findings.size(); ++i) {
    // Findings without a rule, such as the banned term, add no spans.
    if (findings[i].rule_index >= engine.rule_count()) continue;
    for (const Span& span : all_matches(engine.rule_regex(findings[i].rule_index), text)) {
      spans.push_back({span, i});
    }
  }
  // Spans are ordered by start so that each region can be grown from left to right.
  std::stable_sort(spans.begin(), spans.end(),
                   [](const Owned& a, const Owned& b) { return a.span.start < b.span.start; });
  std::string masked;
  std::size_t copied = 0;
  for (std::size_t k = 0; k < spans.size();) {
    Span region = spans[k].span;
    std::size_t named_by = spans[k].finding;
    // A span joins the region only if it starts strictly before the region's current end, so
    // chains merge while touching spans stay apart. The region is named by whichever of its spans
    // comes from the earliest finding in the list.
    for (++k; k < spans.size() && spans[k].span.start < region.end; ++k) {
      region.end = std::max(region.end, spans[k].span.end);
      named_by = std::min(named_by, spans[k].finding);
    }
    // Text between regions is copied unmasked.
    masked += std::string(text.substr(copied, region.start - copied));
    masked += "[" + findings[named_by].rule_name + "_REDACTED]";
    copied = region.end;
  }
  masked += std::string(text.substr(copied));
  // prefix_bytes gives the byte length of the first kPreviewChars characters, so the cut never
  // splits a multi-byte character.
  return masked.substr(0, utf8::prefix_bytes(masked, kPreviewChars)) + "...";
}

// The preview looks for spans only where they can still show; it must equal the preview
// built from every span, wherever regions, chains and empty matches fall.
TEST(MakePreview, EqualsThePreviewOfTheWholeMaskedText) {
  // Overlapping patterns such as "b+c" and "c[^x]*x" form chains, "z*" matches the empty string,
  // and "é" makes spans begin on a two-byte character.
  const auto short_names = engine_of({{"A", "ab", Action::Warn, 1},
                                      {"B", "b+c", Action::Redact, 1},
                                      {"C", "c[^x]*x", Action::Block, 1},
                                      {"D", "z*", Action::Warn, 1},
                                      {"E", "é\\d", Action::PasteWithMatch, 1}});
  const std::vector<std::string> texts = {
      "",
      "ab",
      "xxxxxxxxxxxxxxxxxxxxxxxxxxab",
      "abababababababababababab",
      "abbbbbbbbbbbbbbbbbbbbbbbc",
      "a" + repeat("b", 40) + "cqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqx" + repeat("ab", 9),
      "zzz é7 ab c___x ab",
      repeat("é١", 15) + "ab",
      "qqqqqqqqqqqqqqqqqqqabcx",
      "ab\ncx ab bc"};
  for (const std::string& text : texts) {
    // Each text is checked with several finding orders, because the order decides which rule names
    // a merged region.
    for (const std::vector<std::uint64_t>& rules :
         std::vector<std::vector<std::uint64_t>>{{0, 1, 2, 3, 4}, {4, 2, 0}, {1}, {3}, {2, 0}}) {
      std::vector<ScanMatch> findings;
      for (const std::uint64_t r : rules) findings.push_back(rule_finding(*short_names, r));
      EXPECT_EQ(make_preview(*short_names, text, findings),
                whole_text_preview(*short_names, text, findings))
          << text;
    }
  }

  const auto engine = engine_of(default_rules());
  // Dense texts scanned with the default rules give realistic sets of overlapping findings.
  const std::vector<std::string> dense = {
      "ab 123-45-6789 cd a.b@c.io 10.1.2.3",
      "mail a.b@c.io 123-45-6789 call (212) 555-0198. Authorization: Bearer " + kJwt,
      "x@y.io " + repeat("Konto DE89 3704 0044 0532 0130 00 ", 3)};
  for (const std::string& text : dense) {
    ::testing::internal::CaptureStdout();
    const std::vector<ScanMatch> findings = scan(*engine, text);
    ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(make_preview(*engine, text, findings), whole_text_preview(*engine, text, findings))
        << text;
  }
}

// With a match limit of 1, "(a|ab)+c" still finds "ac", which takes no backtracking, but the
// search that reaches the run of "ab" fails there.
TEST(FailedSearch, RewriteAndPreviewMaskFromWhereItBeganToTheEnd) {
  const std::string text = "x ac y " + repeat("ab", 30) + "d, then ac and a secret";
  for (const Action action : {Action::Redact, Action::PasteWithMatch}) {
    const auto engine = engine_of({{"Runs", "(a|ab)+c", action, 10}}, 1);
    const ScanMatch finding = rule_finding(*engine, 0);
    // The first match, "ac" at bytes 2 to 4, is rewritten by the action. The next search begins at
    // 4 and fails inside the run, so everything from 4 to the end, the later "ac" included,
    // becomes one redaction mark whichever action is set.
    EXPECT_EQ(apply_action(*engine, text, finding),
              std::string(action == Action::Redact ? "x [Runs_REDACTED]" : "x [MATCH: ac]") +
                  "[Runs_REDACTED]");
    // The preview masks the same unsearched rest: "x " and the first mark take 17 characters,
    // leaving three for the second mark.
    EXPECT_EQ(make_preview(*engine, text, {finding}), "x [Runs_REDACTED][Ru...");
  }
}

// With a match limit of 1, R finds "ac" but its search fails on a run of "ab", so the rest
// of the text from where that search began (the end of "ac") is unsearched. Z and Y take no
// backtracking: Z's "cz+" can begin inside R's "ac" and reach past it, Y's "zza" or "zzac"
// can end inside R's match or with it.
std::unique_ptr<Engine> engine_failing_on_runs() {
  return engine_of({{"R", "(a|ab)+c", Action::Redact, 10},
                    {"Z", "cz+", Action::Warn, 10},
                    {"Y", "z+a[ac]", Action::Warn, 10}},
                   1);
}

std::vector<ScanMatch> findings_of(const Engine& engine, const std::vector<std::uint64_t>& rules) {
  std::vector<ScanMatch> findings;
  for (const std::uint64_t rule : rules) findings.push_back(rule_finding(engine, rule));
  return findings;
}

// R's failing search begins at 2, inside the region that Z's "czz" carries to 4; that
// region is out before a search reaches the run.
TEST(FailedSearch, PreviewGrowsTheLastRegionOverARestThatBeganInsideIt) {
  const auto engine = engine_failing_on_runs();
  // R's "ac" (0 to 2) and Z's "czz" (1 to 4) form one region. The unsearched rest from 2 begins
  // inside it and extends it to the end of the text, and R, first in the list, names it.
  EXPECT_EQ(make_preview(*engine, "aczzababababc tail", findings_of(*engine, {0, 1})),
            "[R_REDACTED]...");
}

TEST(FailedSearch, PreviewMasksTheRestWhereverItBeginsAgainstAnotherSpan) {
  const auto engine = engine_failing_on_runs();
  // In each case R's failed search begins at the end of its "ac". What changes is where that falls
  // against Z's or Y's span, under the strict-overlap rule: a rest that begins exactly at a span's
  // end stays a region of its own.
  const std::vector<PreviewCase> cases = {
      {"before Z's span: the rest takes it in",
       "ac-czzababababc tail",
       {0, 1},
       "[R_REDACTED][R_REDAC..."},
      {"at the start of Z's span: one region with it, named by Z, first in the list",
       "acczzababababc tail",
       {1, 0},
       "[R_REDACTED][Z_REDAC..."},
      {"inside Z's span: its region grows over the rest, still named by Z",
       "aczzababababc tail",
       {1, 0},
       "[Z_REDACTED]..."},
      {"inside, reached while the region grows through Y's span",
       "aczzaababababc tail",
       {0, 1, 2},
       "[R_REDACTED]..."},
      {"at the end of Y's span: touching, a region of its own",
       "zzacababababc tail",
       {2, 0},
       "[Y_REDACTED][R_REDAC..."},
      {"after Y's span", "zzaacababababc tail", {0, 2}, "[R_REDACTED][R_REDAC..."},
  };
  for (const PreviewCase& c : cases) {
    EXPECT_EQ(make_preview(*engine, c.text, findings_of(*engine, c.rules)), c.preview) << c.what;
  }
}

// With a match limit of 1 the built-in rule SSN_US cannot search the text at all: its
// finding still counts, the rewrite leaves nothing of the text and the preview shows none.
TEST(FailedSearch, ABuiltInRuleThatCannotSearchHidesTheWholeText) {
  const auto engine = engine_of(default_rules(), 1);
  const std::string text = "ab 123-45-6789 cd";
  ::testing::internal::CaptureStdout();
  const std::vector<ScanMatch> findings = scan(*engine, text);
  ::testing::internal::GetCapturedStdout();
  // The scan still reports rule 35 although its search could not run, so the finding is looked up
  // by index.
  const auto ssn = std::find_if(findings.begin(), findings.end(),
                                [](const ScanMatch& f) { return f.rule_index == 35; });
  ASSERT_NE(ssn, findings.end());
  // The failed search begins at the start of the text, so the whole text is unsearched and a
  // single mark replaces it.
  EXPECT_EQ(apply_action(*engine, text, *ssn), "[SSN_US_REDACTED]");
  EXPECT_EQ(make_preview(*engine, text, findings), "[SSN_US_REDACTED]...");
}

}  // namespace
}  // namespace qm::scanner
