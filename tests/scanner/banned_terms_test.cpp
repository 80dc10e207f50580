/*
 * Checks the built-in banned-term list and the engine's search for the first banned term in a
 * text. The list's size, character set and some positions are pinned. first_banned_term is then
 * compared with hand-picked cases and with first_by_brute_force on random texts built from term
 * fragments. The search keeps one rule: the term ending earliest in the text wins. Among terms
 * ending together the longest wins, and after that the lowest list position.
 */
#include "scanner/banned_terms.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <random>

#include "built_engine.h"
#include "scanner/term_matcher.h"

namespace qm::scanner {
namespace {

using testing::built_engine;

TEST(BannedTerms, ListHas258LowerCaseAsciiTerms) {
  EXPECT_EQ(BANNED_TERMS.size(), 258u);
  int with_punctuation = 0;
  for (const std::string_view term : BANNED_TERMS) {
    EXPECT_GE(term.size(), 3u) << term;
    EXPECT_LE(term.size(), 31u) << term;
    bool punctuation = false;
    for (const char c : term) {
      EXPECT_FALSE(c >= 'A' && c <= 'Z') << term;
      EXPECT_TRUE(static_cast<unsigned char>(c) < 0x80) << term;
      const bool plain = (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == ' ';
      punctuation = punctuation || !plain;
    }
    with_punctuation += punctuation ? 1 : 0;
  }
  // A term counts as punctuated if it holds any character outside a-z, 0-9 and space, such as the
  // hyphen in "su -" or the dot in ".env"; 44 of the 258 do.
  EXPECT_EQ(with_punctuation, 44);
}

TEST(BannedTerms, PositionsOfListedTerms) {
  const std::vector<std::pair<std::size_t, std::string_view>> expected = {
      {0, "confidential"}, {5, "strictly confidential"},
      {50, "private key"}, {145, "private key"},
      {76, "su -"},        {79, ".env"},
      {149, "utc--"},      {170, "ein"},
      {200, "pip"},        {220, "phi"},
      {236, "market"},     {237, "dump"},
      {257, "attack"}};
  // The list holds duplicates, with "private key" at both 50 and 145, and the first-occurrence
  // test depends on the lower one being reported.
  for (const auto& [position, term] : expected) EXPECT_EQ(BANNED_TERMS[position], term);
}

TEST(BannedTerms, TheEngineRefersToTheBuiltInList) {
  const auto terms = built_engine().banned_terms();
  ASSERT_EQ(terms.size(), BANNED_TERMS.size());
  // The same data pointer shows that the engine exposes a view of BANNED_TERMS, not a copy of its
  // own.
  EXPECT_EQ(terms.data(), BANNED_TERMS.data());
}

struct TermCase {
  std::string_view text;
  std::optional<std::size_t> position;
};

TEST(BannedTerms, FirstOccurrenceWins) {
  const std::vector<TermCase> cases = {
      {"phishing", 220},               // "phi" ends before "phishing"
      {"strictly confidential", 5},    // the longest of those ending together
      {"private key", 50},             // listed twice: the lower position
      {"begin rsa private key", 54},   // longest at the shared end
      {"sql dump", 95},                // "dump" and "sql dump" end together
      {"dumpster diving", 237},        // "dump" ends first
      {"being", 170},                  // inside a word
      {"pipeline", 200},               // "pip"
      {"marketing", 236},              // "market"
      {"dumpling", 237},               // "dump"
      {"drafted", 8},                  // "draft"
      {"leaked", 238},                 // "leak"
      {"su -c id", 76},                // needs the space and the hyphen
      {"su-c", std::nullopt},          // ... so this holds none
      {"cat .env", 79},                // needs the dot
      {"env", std::nullopt},           //
      {"utc--2020", 149},              // both hyphens
      {"utc-2020", std::nullopt},      //
      {"postgres://x", 68},            // the scheme separator
      {"Confidential", std::nullopt},  // case-sensitive
      {"CONFIDENTIAL PRIVATE KEY", std::nullopt},
      {"", std::nullopt},
      {"nothing to see here", std::nullopt},
      {"the merger and the bomb", 10},  // two terms: the one ending first
      {"a bomb then a merger", 255},
  };
  for (const TermCase& c : cases) {
    EXPECT_EQ(built_engine().first_banned_term(c.text), c.position) << c.text;
  }
}

// The reference: at the smallest end offset, the longest term, then the lowest position.
std::optional<std::size_t> first_by_brute_force(std::string_view text) {
  // Ends are tried from 1 upward, so the first end at which any term matches decides. For "being",
  // "ein" ends at offset 4 and the answer is 170.
  for (std::size_t end = 1; end <= text.size(); ++end) {
    std::optional<std::size_t> best;
    for (std::size_t i = 0; i < BANNED_TERMS.size(); ++i) {
      const std::string_view term = BANNED_TERMS[i];
      // A term longer than end would have to start before the text; otherwise the bytes just
      // before end are compared with it.
      if (term.size() > end || text.substr(end - term.size(), term.size()) != term) continue;
      // Only a strictly longer term replaces best, so among terms of equal length the first in
      // list order is kept.
      if (!best || term.size() > BANNED_TERMS[*best].size()) best = i;
    }
    if (best) return best;
  }
  return std::nullopt;
}

TEST(BannedTerms, MatchesBruteForceOnRandomTexts) {
  std::mt19937 random(20261217);
  const std::string_view fillers[] = {" ", "x", "-", "A", "é", "\n", "s", "e", "d"};
  for (int round = 0; round < 400; ++round) {
    std::string text;
    // Zero to seven pieces, so empty texts are tested too.
    const int pieces = static_cast<int>(random() % 8);
    for (int p = 0; p < pieces; ++p) {
      const std::string_view term = BANNED_TERMS[random() % BANNED_TERMS.size()];
      // About a third of the time a piece starts inside its term, and independently about a third
      // of the time it is cut short, possibly to nothing. Texts therefore mix whole terms with
      // fragments that may or may not combine into matches.
      const std::size_t from = random() % 3 == 0 ? random() % term.size() : 0;
      const std::size_t to =
          random() % 3 == 0 ? from + random() % (term.size() - from) : term.size();
      text += term.substr(from, to - from);
      // The fillers include an upper-case letter, a two-byte UTF-8 character, a newline, and
      // letters such as "s", "e" and "d" that can extend a term into a longer word.
      text += fillers[random() % std::size(fillers)];
    }
    EXPECT_EQ(built_engine().first_banned_term(text), first_by_brute_force(text)) << text;
  }
}

TEST(TermMatcher, EmptyListOrEmptyTermFailsToBuild) {
  // An empty list is refused outright. With an empty term, the error names that term's index.
  EXPECT_FALSE(TermMatcher::build({}));
  const std::array<std::string_view, 2> with_empty = {"a", ""};
  const auto built = TermMatcher::build(with_empty);
  ASSERT_FALSE(built);
  EXPECT_EQ(built.error(), "term 1 is empty");
}

}  // namespace
}  // namespace qm::scanner
