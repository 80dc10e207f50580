/*
 * Tests the WordPiece tokenizer loaded from the intent model's tokenizer file. A table of texts is
 * checked against exact id sequences, covering case and accent folding, which characters are
 * dropped and which act as blanks, CJK splitting, punctuation splitting and word pieces. Every
 * sequence opens with 101 and closes with 102, and 100 marks an unknown word. Further tests cover
 * the 100-character word limit, cutting to the token limit while keeping the closing id, and
 * rejection of tokenizer JSON the loader does not support.
 */
#include "ai/tokenizer.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "test_paths.h"

namespace {

using qm::ai::TokenId;
using qm::ai::Tokenizer;

using qm::ai::testing::bert_tokenizer_file;

// Loaded once for the whole process through a function-local static. If loading fails, the cause
// is reported and the process aborts, since no encoding test can run without the tokenizer.
const Tokenizer& bert_tokenizer() {
  static const Tokenizer tokenizer = [] {
    auto loaded = Tokenizer::from_file(bert_tokenizer_file());
    if (!loaded) {
      ADD_FAILURE() << loaded.error().message;
      std::abort();
    }
    return std::move(*loaded);
  }();
  return tokenizer;
}

struct Case {
  const char* what;
  std::string text;
  std::vector<TokenId> ids;
};

TEST(Tokenizer, EncodesTheTableOfCases) {
  // A dropped character joins its neighbors into one word, while a blank splits them. For example,
  // "a\vb" gives the single id 11113 but "a\tb" gives two ids. An emoji glued to a word turns the
  // whole word into 100.
  const std::vector<Case> cases = {
      {"punctuation split off", "Hello, world!", {101, 7592, 1010, 2088, 999, 102}},
      {"empty text", "", {101, 102}},
      {"white space only", "   \t\n ", {101, 102}},
      {"accents stripped", "Café Crème brûlée", {101, 7668, 13675, 21382, 7987, 9307, 2063, 102}},
      {"accents and capitals", "naïve résumé Über", {101, 15743, 13746, 19169, 102}},
      {"CJK ideographs one by one", "日本語", {101, 1864, 1876, 1950, 102}},
      {"CJK glued to latin", "東京tokyo", {101, 1879, 1755, 5522, 102}},
      {"hangul decomposed to jamo", "한", {101, 1469, 30006, 30021, 102}},
      {"NUL dropped", std::string("a\0b", 3), {101, 11113, 102}},
      {"vertical tab dropped, not a blank", "a\vb", {101, 11113, 102}},
      {"tab is a blank", "a\tb", {101, 1037, 1038, 102}},
      {"next line dropped", "x\u0085y", {101, 1060, 2100, 102}},
      {"line separator is a blank", "x\u2028y", {101, 1060, 1061, 102}},
      {"no-break space is a blank", "hello\u00A0world", {101, 7592, 2088, 102}},
      {"ideographic space is a blank", "hello\u3000world", {101, 7592, 2088, 102}},
      {"zero-width space dropped", "pass\u200Bword", {101, 20786, 102}},
      {"byte order mark dropped", "\uFEFFhello", {101, 7592, 102}},
      {"zero-width joiner dropped", "zero\u200Dwidth", {101, 5717, 9148, 11927, 2232, 102}},
      {"private use dropped", "\uE000secret", {101, 3595, 102}},
      {"invalid UTF-8 dropped",
       "ab\xFF"
       "c",
       {101, 5925, 102}},
      {"emoji alone is unknown", "hello 😀", {101, 7592, 100, 102}},
      {"emoji makes its word unknown", "hello😀", {101, 100, 102}},
      {"special tokens in the raw text", "[CLS] x [SEP]", {101, 101, 1060, 102, 102}},
      {"special tokens are case-sensitive", "[cls]", {101, 1031, 18856, 2015, 1033, 102}},
      {"ASCII symbols are punctuation", "$5+3=8", {101, 1002, 1019, 1009, 1017, 1027, 1022, 102}},
      {"unicode punctuation",
       "„quoted“ — «fine»…",
       {101, 1525, 9339, 1523, 1517, 1077, 2986, 1090, 1529, 102}},
      {"dotted capital I", "İstanbul", {101, 9960, 102}},
      {"greek capitals", "ΣΑΣ", {101, 1173, 14608, 29733, 102}},
      {"fullwidth letters are not folded", "ＡＢＣ", {101, 100, 102}},
      {"ligature kept", "ﬁ", {101, 1984, 102}},
      {"word pieces", "unaffable", {101, 14477, 20961, 3468, 102}},
      {"sharp s", "Straße", {101, 2358, 27807, 102}},
      {"digits", "1234", {101, 13138, 2549, 102}},
      {"mail address", "email@example.com", {101, 10373, 1030, 2742, 1012, 4012, 102}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(bert_tokenizer().encode(c.text), c.ids) << c.what;
  }
}

TEST(Tokenizer, WordOfOneHundredCharactersIsSplit) {
  // A 100-character word is not rejected. It splits into an opening piece, 48 equal pieces and a
  // closing piece.
  std::vector<TokenId> expected{101, 13360};
  expected.insert(expected.end(), 48, 11057);
  expected.insert(expected.end(), {2050, 102});
  EXPECT_EQ(bert_tokenizer().encode(std::string(100, 'a')), expected);
}

TEST(Tokenizer, WordOverOneHundredCharactersIsUnknown) {
  // One character past the limit turns the whole word into a single 100.
  EXPECT_EQ(bert_tokenizer().encode(std::string(101, 'a')), (std::vector<TokenId>{101, 100, 102}));
  // The limit counts characters, not bytes: 60 two-byte letters are one word.
  std::string accented;
  // 60 "é" letters are 120 bytes but only 60 characters, which is under the limit.
  for (int i = 0; i < 60; ++i) accented += "é";
  EXPECT_NE(bert_tokenizer().encode(accented), (std::vector<TokenId>{101, 100, 102}));
}

TEST(Tokenizer, LongTextIsCutTo512TokensWithTheClosingToken) {
  std::string text;
  for (int i = 0; i < 600; ++i) text += "hello ";
  const auto ids = bert_tokenizer().encode(text);
  // 512 = 101, then 510 ids for "hello", then 102, so ids[510] is the last "hello" kept.
  ASSERT_EQ(ids.size(), 512U);
  EXPECT_EQ(ids.front(), 101);
  EXPECT_EQ(ids[510], 7592);
  EXPECT_EQ(ids.back(), 102);
}

TEST(Tokenizer, MaxTokensIsConfigurable) {
  // A limit of 4 leaves room for two words between the opening and closing ids.
  auto small = Tokenizer::from_file(bert_tokenizer_file(), 4);
  ASSERT_TRUE(small) << small.error().message;
  EXPECT_EQ(small->encode("the quick brown fox"), (std::vector<TokenId>{101, 1996, 4248, 102}));
}

TEST(Tokenizer, RejectsWhatItCannotRun) {
  // Each JSON lacks something the loader needs: parseable JSON, a model, the WordPiece type, [UNK]
  // in the vocabulary, a supported normalizer, or integer ids.
  const std::vector<std::pair<const char*, std::string>> cases = {
      {"not JSON", "{"},
      {"no model", R"({"normalizer": null})"},
      {"another model", R"({"model": {"type": "BPE", "vocab": {}}})"},
      {"unknown token missing", R"({"model": {"type": "WordPiece", "vocab": {"a": 0}}})"},
      {"another normalizer",
       R"({"normalizer": {"type": "NFC"}, "model": {"type": "WordPiece", "vocab": {"[UNK]": 0}}})"},
      {"vocabulary of the wrong type",
       R"({"model": {"type": "WordPiece", "vocab": {"[UNK]": "zero"}}})"},
  };
  for (const auto& [what, json] : cases) {
    EXPECT_FALSE(Tokenizer::from_json(json, 512)) << what;
  }
  EXPECT_FALSE(Tokenizer::from_file("/nonexistent/tokenizer.json"));
}

}  // namespace
