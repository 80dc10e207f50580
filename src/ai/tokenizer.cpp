/*
 * Builds the tokenizer from a tokenizer.json and turns a text into ids. from_json reads the
 * normalizer options, checks the pre-tokenizer and the WordPiece model, resolves the unknown token
 * and the template's special ids, and collects added tokens sorted longest first. from_file only
 * reads the file and prefixes errors with its path. encode splits the raw bytes at added tokens
 * and sends each piece in between through normalisation, pre-tokenisation and WordPiece. It then
 * truncates the text ids and wraps them in the template's prefix and suffix.
 */
#include "ai/tokenizer.h"

#include <fmt/format.h>

#include <algorithm>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

#include "base/utf8.h"

namespace qm::ai {
namespace {

using nlohmann::json;

// Splits on White_Space (dropped), then isolates every punctuation character.
template <class OnWord>
void bert_pre_tokenize(std::u32string_view text, OnWord&& on_word) {
  std::size_t word_start = 0;
  const auto flush = [&](std::size_t end) {
    // An empty span, such as the one between two adjacent separators, produces no word.
    if (end > word_start) on_word(text.substr(word_start, end - word_start));
  };
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char32_t c = text[i];
    if (utf8::is_white_space(c)) {
      flush(i);
      word_start = i + 1;
    } else if (is_bert_punctuation(c)) {
      flush(i);
      // With the comma counted as punctuation, "Hi, you" gives the words "Hi", "," and "you".
      on_word(text.substr(i, 1));
      word_start = i + 1;
    }
  }
  flush(text.size());
}

Result<BertNormalizerOptions> read_normalizer(const json& config) {
  // Without a normalizer section all four options are off; in a present section each missing
  // option defaults to true.
  if (config.is_null()) return BertNormalizerOptions{false, false, false, false};
  if (config.value("type", "") != "BertNormalizer") {
    return fail(fmt::format("unsupported normalizer {}", config.value("type", "?")));
  }
  BertNormalizerOptions options;
  options.clean_text = config.value("clean_text", true);
  options.handle_chinese_chars = config.value("handle_chinese_chars", true);
  options.lowercase = config.value("lowercase", true);
  const auto strip = config.find("strip_accents");
  // strip_accents follows lowercase when it is absent or null: lowercase false with no
  // strip_accents gives false.
  options.strip_accents =
      (strip == config.end() || strip->is_null()) ? options.lowercase : strip->get<bool>();
  return options;
}

Result<TokenId> id_of(const std::unordered_map<std::string, TokenId>& vocab,
                      const std::string& token) {
  const auto it = vocab.find(token);
  // A missing token is an error rather than a fallback to the unknown id.
  if (it == vocab.end()) return fail(fmt::format("token {} is not in the vocabulary", token));
  return it->second;
}

struct Template {
  std::vector<TokenId> prefix;
  std::vector<TokenId> suffix;
};

// Special tokens around the text: the "single" template of TemplateProcessing, or
// BertProcessing's cls/sep pair.
Result<Template> read_template(const json& config,
                               const std::unordered_map<std::string, TokenId>& vocab) {
  if (config.is_null()) return Template{};
  const auto type = config.value("type", "");
  if (type == "BertProcessing") {
    // BertProcessing stores cls and sep as [token, id] pairs; element 1 is the id, which gives one
    // prefix id and one suffix id.
    return Template{{config.at("cls").at(1).get<TokenId>()},
                    {config.at("sep").at(1).get<TokenId>()}};
  }
  Template result;
  if (type != "TemplateProcessing") return fail(fmt::format("unsupported post-processor {}", type));
  bool after_text = false;
  // Pieces before the Sequence piece go to the prefix and those after it to the suffix; for [CLS]
  // $A [SEP] that makes [CLS] the prefix and [SEP] the suffix.
  for (const auto& piece : config.at("single")) {
    if (piece.contains("Sequence")) {
      after_text = true;
      continue;
    }
    const auto name = piece.at("SpecialToken").at("id").get<std::string>();
    TokenId id = 0;
    const auto& specials = config.value("special_tokens", json::object());
    // The id comes from the first entry in the template's own special_tokens table, and falls back
    // to the vocabulary when the name is absent there or has no ids.
    if (const auto it = specials.find(name); it != specials.end() && !it->at("ids").empty()) {
      id = it->at("ids").at(0).get<TokenId>();
    } else {
      auto looked_up = id_of(vocab, name);
      if (!looked_up) return fail(looked_up.error().message);
      id = *looked_up;
    }
    (after_text ? result.suffix : result.prefix).push_back(id);
  }
  return result;
}

}  // namespace

Tokenizer::Tokenizer(BertNormalizerOptions normalizer, WordPiece wordpiece,
                     std::vector<SpecialToken> special_tokens, std::vector<TokenId> prefix_ids,
                     std::vector<TokenId> suffix_ids, std::size_t max_tokens)
    : normalizer_(normalizer),
      wordpiece_(std::move(wordpiece)),
      special_tokens_(std::move(special_tokens)),
      prefix_ids_(std::move(prefix_ids)),
      suffix_ids_(std::move(suffix_ids)),
      max_tokens_(max_tokens) {}

Result<Tokenizer> Tokenizer::from_json(std::string_view text, std::size_t max_tokens) {
  // The parse runs without exceptions, so a syntax error gives a discarded value instead of a
  // throw.
  const json config = json::parse(text, nullptr, false);
  if (config.is_discarded() || !config.is_object()) return fail("tokenizer.json is not JSON");
  // Missing keys reached through at() and wrong value types throw json exceptions, which are
  // caught below and reported as a malformed file.
  try {
    auto normalizer = read_normalizer(config.value("normalizer", json()));
    if (!normalizer) return fail(normalizer.error().message);

    const auto& pre_tokenizer = config.value("pre_tokenizer", json());
    if (!pre_tokenizer.is_null() && pre_tokenizer.value("type", "") != "BertPreTokenizer") {
      return fail(fmt::format("unsupported pre-tokenizer {}", pre_tokenizer.value("type", "?")));
    }

    const auto& model = config.at("model");
    if (model.value("type", "") != "WordPiece") {
      return fail(fmt::format("unsupported model {}", model.value("type", "?")));
    }
    auto vocab = model.at("vocab").get<std::unordered_map<std::string, TokenId>>();
    WordPieceOptions options;
    options.unknown_token = model.value("unk_token", options.unknown_token);
    options.continuing_prefix = model.value("continuing_subword_prefix", options.continuing_prefix);
    options.max_chars_per_word =
        model.value("max_input_chars_per_word", options.max_chars_per_word);
    // The unknown token must be in the vocabulary, because WordPiece is given its id.
    auto unknown_id = id_of(vocab, options.unknown_token);
    if (!unknown_id) return fail(unknown_id.error().message);

    auto layout = read_template(config.value("post_processor", json()), vocab);
    if (!layout) return fail(layout.error().message);

    std::vector<SpecialToken> special_tokens;
    for (const auto& added : config.value("added_tokens", json::array())) {
      auto content = added.at("content").get<std::string>();
      // Added tokens with empty content are skipped, since an empty pattern would match at every
      // position in encode.
      if (!content.empty()) special_tokens.push_back({std::move(content), added.at("id")});
    }
    // The stable sort orders tokens longest first, so encode takes the longest token at a position
    // and tokens of equal length keep their file order.
    std::stable_sort(
        special_tokens.begin(), special_tokens.end(),
        [](const auto& a, const auto& b) { return a.content.size() > b.content.size(); });

    return Tokenizer(*normalizer, WordPiece(std::move(vocab), std::move(options), *unknown_id),
                     std::move(special_tokens), std::move(layout->prefix),
                     std::move(layout->suffix), max_tokens);
  } catch (const json::exception& e) {
    return fail(fmt::format("tokenizer.json is malformed: {}", e.what()));
  }
}

Result<Tokenizer> Tokenizer::from_file(const std::filesystem::path& path, std::size_t max_tokens) {
  std::ifstream file(path, std::ios::binary);
  if (!file) return fail(fmt::format("cannot read {}", path.string()));
  std::ostringstream contents;
  contents << file.rdbuf();
  if (!file && !file.eof()) return fail(fmt::format("cannot read {}", path.string()));
  auto tokenizer = from_json(contents.str(), max_tokens);
  if (!tokenizer) return fail(fmt::format("{}: {}", path.string(), tokenizer.error().message));
  return tokenizer;
}

void Tokenizer::encode_plain(std::string_view text, std::vector<TokenId>& ids) const {
  // Decoding, normalisation and pre-tokenisation work on code points, and WordPiece appends each
  // word's ids to ids.
  const auto normalized = bert_normalize(utf8::decode(text), normalizer_);
  bert_pre_tokenize(normalized,
                    [&](std::u32string_view word) { wordpiece_.encode_word(word, ids); });
}

std::vector<TokenId> Tokenizer::encode(std::string_view text) const {
  std::vector<TokenId> ids;
  // Special tokens are taken from the raw text (leftmost, then longest); the pieces
  // between them go through normalisation and WordPiece.
  std::size_t plain_start = 0;
  std::size_t at = 0;
  // Special tokens are tried at every byte offset; for "hi[SEP]x" with [SEP] added, "hi" is
  // encoded first, then the [SEP] id, then "x".
  while (at < text.size()) {
    const auto match =
        std::find_if(special_tokens_.begin(), special_tokens_.end(),
                     [&](const SpecialToken& t) { return text.substr(at).starts_with(t.content); });
    if (match == special_tokens_.end()) {
      ++at;
      continue;
    }
    encode_plain(text.substr(plain_start, at - plain_start), ids);
    ids.push_back(match->id);
    at += match->content.size();
    plain_start = at;
  }
  encode_plain(text.substr(plain_start), ids);

  const std::size_t specials = prefix_ids_.size() + suffix_ids_.size();
  // Only the text's ids are cut: with max_tokens 512 and one prefix and one suffix id, at most 510
  // text ids remain and the output has 512. When the template alone fills max_tokens, room is 0
  // and only the special ids are returned.
  const std::size_t room = max_tokens_ > specials ? max_tokens_ - specials : 0;
  if (ids.size() > room) ids.resize(room);
  std::vector<TokenId> out;
  out.reserve(ids.size() + specials);
  out.insert(out.end(), prefix_ids_.begin(), prefix_ids_.end());
  out.insert(out.end(), ids.begin(), ids.end());
  out.insert(out.end(), suffix_ids_.begin(), suffix_ids_.end());
  return out;
}

}  // namespace qm::ai
