// qm-embed --tokenizer FILE [--model FILE] [--threads N]
//
// Reads JSON Lines on standard input, each line one JSON string, and writes one JSON
// object line per input: {"ids": [...]} with the token ids ([CLS] and [SEP] included,
// after truncation to 512 tokens) and, with a model, "vector": [...] with its values.
// For benchmarks and outside checks of the tokenizer and the runner.

#include <fmt/format.h>

#include <charconv>
#include <iostream>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ai/onnx_embedder.h"
#include "ai/tokenizer.h"
#include "base/console.h"

namespace {

using qm::console::Stream;

struct Arguments {
  std::string tokenizer;
  std::string model;
  int threads = 0;
};

constexpr std::string_view kUsage = "usage: qm-embed --tokenizer FILE [--model FILE] [--threads N]";

std::optional<Arguments> parse_arguments(int argc, char** argv) {
  Arguments args;
  for (int i = 1; i < argc; ++i) {
    const std::string_view flag = argv[i];
    if (i + 1 >= argc) return std::nullopt;
    const std::string_view value = argv[++i];
    if (flag == "--tokenizer") {
      args.tokenizer = value;
    } else if (flag == "--model") {
      args.model = value;
    } else if (flag == "--threads") {
      const auto [end, error] =
          std::from_chars(value.data(), value.data() + value.size(), args.threads);
      if (error != std::errc() || end != value.data() + value.size() || args.threads < 1) {
        return std::nullopt;
      }
    } else {
      return std::nullopt;
    }
  }
  if (args.tokenizer.empty()) return std::nullopt;
  return args;
}

// One output line; floats in their shortest form that reads back the same.
std::string output_line(const std::vector<qm::ai::TokenId>& ids,
                        const std::optional<qm::ai::Embedding>& vector) {
  std::string line = fmt::format("{{\"ids\": [{}]", fmt::join(ids, ", "));
  if (vector) line += fmt::format(", \"vector\": [{}]", fmt::join(*vector, ", "));
  line += "}";
  return line;
}

}  // namespace

int main(int argc, char** argv) {
  const auto args = parse_arguments(argc, argv);
  if (!args) {
    qm::console::write_line(Stream::Err, kUsage);
    return 2;
  }
  auto tokenizer = qm::ai::Tokenizer::from_file(args->tokenizer);
  if (!tokenizer) {
    qm::console::err("qm-embed: {}", tokenizer.error().message);
    return 1;
  }
  std::unique_ptr<qm::ai::OnnxEmbedder> runner;
  if (!args->model.empty()) {
    qm::ai::RunnerOptions options;
    options.intra_op_threads = args->threads;
    auto loaded = qm::ai::OnnxEmbedder::load({args->model, args->tokenizer}, options);
    if (!loaded) {
      qm::console::err("qm-embed: {}", loaded.error().message);
      return 1;
    }
    runner = std::move(*loaded);
  }

  std::string line;
  for (std::size_t number = 1; std::getline(std::cin, line); ++number) {
    const auto parsed = nlohmann::json::parse(line, nullptr, false);
    if (parsed.is_discarded() || !parsed.is_string()) {
      qm::console::err("qm-embed: line {} is not a JSON string", number);
      return 1;
    }
    const auto& text = parsed.get_ref<const std::string&>();
    std::optional<qm::ai::Embedding> vector;
    if (runner) {
      auto inferred = runner->infer(text);
      if (!inferred) {
        qm::console::err("qm-embed: line {}: {}", number, inferred.error().message);
        return 1;
      }
      vector = std::move(*inferred);
    }
    const auto& ids_from = runner ? runner->tokenizer() : *tokenizer;
    qm::console::write_line(Stream::Out, output_line(ids_from.encode(text), vector));
  }
  return 0;
}
