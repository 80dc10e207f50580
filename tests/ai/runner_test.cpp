/*
 * Tests OnnxEmbedder and mean_pool_normalized. The embedder runs a lookup model whose output row
 * for each token is a fixed function of the token id. This lets expected embeddings be recomputed
 * in double from the token ids alone: the rows are averaged over the tokens, then divided by their
 * norm plus 1e-12. The tests also cover the memo, an empty batch and load errors. Intra-op thread
 * counts are checked by counting the process's threads in /proc/self/task.
 */
#include <dirent.h>
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "ai/cpu_cores.h"
#include "ai/onnx_embedder.h"
#include "ai/pooling.h"
#include "test_paths.h"

namespace {

using qm::ai::Embedding;
using qm::ai::ModelFiles;
using qm::ai::OnnxEmbedder;
using qm::ai::RunnerOptions;
using qm::ai::TokenId;
using qm::ai::testing::bert_tokenizer_file;
using qm::ai::testing::test_model;

// The row that lookup.onnx gives for token `id` (see make_models.py).
std::vector<float> lookup_row(TokenId id) {
  // Example: id 101 gives {1, 3, -1, 1}, since 101 % 7 = 3, 101 % 5 - 2 = -1 and (101 % 3) / 2 =
  // 1. The constant first component makes the first component of any mean 1, so the norm is at
  // least 1.
  return {1.0F, static_cast<float>(id % 7), static_cast<float>(id % 5) - 2.0F,
          static_cast<float>(id % 3) / 2.0F};
}

// What the runner must give for these ids with lookup.onnx, computed in double.
Embedding expected_vector(const std::vector<TokenId>& ids) {
  // Each row is divided by the token count as it is added, which gives the mean directly.
  std::vector<double> mean(4, 0.0);
  for (const TokenId id : ids) {
    const auto row = lookup_row(id);
    for (std::size_t j = 0; j < 4; ++j) mean[j] += row[j] / static_cast<double>(ids.size());
  }
  double norm = 0.0;
  for (const double v : mean) norm += v * v;
  norm = std::sqrt(norm);
  Embedding out;
  // The epsilon matches the pooling's norm plus epsilon. With a norm of at least 1 it has no
  // visible effect at float precision.
  for (const double v : mean) out.push_back(static_cast<float>(v / (norm + 1e-12)));
  return out;
}

ModelFiles lookup_files(const char* model = "lookup.onnx") {
  return {test_model(model), bert_tokenizer_file()};
}

// Records a non-fatal failure with the load error and gives nullptr, so callers must still
// ASSERT_TRUE on the result.
std::unique_ptr<OnnxEmbedder> load_lookup(RunnerOptions options = {}) {
  auto runner = OnnxEmbedder::load(lookup_files(), options);
  EXPECT_TRUE(runner) << (runner ? "" : runner.error().message);
  return runner ? std::move(*runner) : nullptr;
}

// Counts one entry per thread of the process, skipping "." and "..". Gives 0 if the folder cannot
// be opened.
std::size_t thread_count() {
  std::size_t count = 0;
  if (DIR* dir = ::opendir("/proc/self/task")) {
    while (const dirent* entry = ::readdir(dir)) count += entry->d_name[0] != '.';
    ::closedir(dir);
  }
  return count;
}

// The tolerance of 1e-6 covers the float result compared with the value computed in double.
void expect_near(const Embedding& actual, const Embedding& expected, const std::string& what) {
  ASSERT_EQ(actual.size(), expected.size()) << what;
  for (std::size_t i = 0; i < actual.size(); ++i) {
    EXPECT_NEAR(actual[i], expected[i], 1e-6) << what << " [" << i << "]";
  }
}

TEST(Pooling, AveragesTheMaskedTokensThenDividesByNormPlusEpsilon) {
  // Tokens (3, 0), (5, 8) and a masked (100, 100): mean (4, 4), norm 4*sqrt(2).
  const std::vector<float> hidden{3, 0, 5, 8, 100, 100};
  // The hidden states are 3 tokens of width 2 in row-major order, and the mask has one int64 per
  // token. The masked third token must not count.
  const auto v = qm::ai::mean_pool_normalized(hidden, 2, std::vector<std::int64_t>{1, 1, 0});
  // Traced: the mean is (4, 4), the norm is sqrt(32) ≈ 5.657, and each component is 4 / 5.657 ≈
  // 0.7071.
  const float unit = 4.0F / (std::sqrt(32.0F) + 1e-12F);
  EXPECT_FLOAT_EQ(v[0], unit);
  EXPECT_FLOAT_EQ(v[1], unit);
}

TEST(Pooling, ZeroVectorStaysZeroWithoutNaN) {
  const std::vector<float> hidden{0, 0, 0, 0};
  // All-zero rows give a norm of 0, and the epsilon keeps the division finite. The all-masked case
  // counts no tokens and must still give zeros, not NaN.
  const auto v = qm::ai::mean_pool_normalized(hidden, 2, std::vector<std::int64_t>{1, 1});
  EXPECT_EQ(v, (Embedding{0.0F, 0.0F}));
  const auto masked = qm::ai::mean_pool_normalized(hidden, 2, std::vector<std::int64_t>{0, 0});
  EXPECT_EQ(masked, (Embedding{0.0F, 0.0F}));
}

TEST(Runner, EmbedsWithMeanPoolingAndUnitLength) {
  const auto runner = load_lookup();
  ASSERT_TRUE(runner);
  std::string long_text;
  for (int i = 0; i < 600; ++i) long_text += "hello ";
  // The texts cover punctuation, accents with CJK, one 3000-character word and a text long enough
  // to be cut. Expected vectors use the runner's own tokenizer, and the next checks pin the ids
  // independently.
  const std::vector<std::string> texts{"Hello, world!", "naïve 日本語", std::string(3000, 'x'),
                                       long_text};
  const auto vectors = runner->embed(texts);
  ASSERT_TRUE(vectors) << vectors.error().message;
  ASSERT_EQ(vectors->size(), texts.size());
  for (std::size_t i = 0; i < texts.size(); ++i) {
    expect_near((*vectors)[i], expected_vector(runner->tokenizer().encode(texts[i])), texts[i]);
  }
  // These are the ids the tokenizer test gives for "Hello, world!".
  expect_near((*vectors)[0], expected_vector({101, 7592, 1010, 2088, 999, 102}), "known ids");
  // Cut to 512 tokens: [CLS], 510 words, [SEP].
  std::vector<TokenId> cut{101};
  cut.insert(cut.end(), 510, 7592);
  cut.push_back(102);
  expect_near((*vectors)[3], expected_vector(cut), "cut to 512 tokens");
}

TEST(Runner, MemoGivesTheSameVectorsAsInference) {
  // Three distinct texts go through a memo of capacity two, so repeats may be answered from the
  // memo or recomputed. The vectors must equal direct inference exactly, not just nearly.
  const auto runner = load_lookup(RunnerOptions{.memo_capacity = 2});
  ASSERT_TRUE(runner);
  const std::vector<std::string> texts{"alpha text", "beta text", "alpha text", "gamma text",
                                       "beta text"};
  const auto vectors = runner->embed(texts);
  ASSERT_TRUE(vectors);
  for (std::size_t i = 0; i < texts.size(); ++i) {
    const auto fresh = runner->infer(texts[i]);
    ASSERT_TRUE(fresh);
    EXPECT_EQ((*vectors)[i], *fresh) << texts[i];
  }
  // The second batch runs with the memo already filled by the first.
  const auto again = runner->embed(texts);
  ASSERT_TRUE(again);
  EXPECT_EQ(*again, *vectors);
}

TEST(Runner, EmptyListGivesNoVectors) {
  const auto runner = load_lookup();
  ASSERT_TRUE(runner);
  const auto vectors = runner->embed({});
  ASSERT_TRUE(vectors);
  EXPECT_TRUE(vectors->empty());
}

TEST(Runner, IntraOpThreadsAreSetExplicitly) {
  // The runtime starts one thread of its own with its first session.
  const auto first = load_lookup(RunnerOptions{.intra_op_threads = 1});
  ASSERT_TRUE(first);
  for (const int threads : {2, 3, 5}) {
    // Example: 5 threads add 4 workers, since the calling thread is the fifth.
    const std::size_t before = thread_count();
    const auto runner = load_lookup(RunnerOptions{.intra_op_threads = threads});
    ASSERT_TRUE(runner);
    EXPECT_EQ(runner->intra_op_threads(), threads);
    // The session's own pool: the calling thread and threads - 1 workers.
    EXPECT_EQ(thread_count() - before, static_cast<std::size_t>(threads - 1));
  }
}

TEST(Runner, DefaultThreadsAreThePhysicalCores) {
  const auto runner = load_lookup();
  ASSERT_TRUE(runner);
  // The default is physical_core_count, which must be at least 1.
  EXPECT_EQ(runner->intra_op_threads(), qm::ai::physical_core_count());
  EXPECT_GE(runner->intra_op_threads(), 1);
}

TEST(Runner, LoadFailsCleanly) {
  struct Case {
    const char* what;
    ModelFiles files;
    const char* says;
  };
  // Each error message must name what failed: the model file, the missing last_hidden_state
  // output, or the tokenizer file.
  const std::vector<Case> cases = {
      {"missing model", lookup_files("missing.onnx"), "missing.onnx"},
      {"not a model", lookup_files("not_a_model.onnx"), "not_a_model.onnx"},
      {"no last_hidden_state", lookup_files("no_hidden_state.onnx"), "last_hidden_state"},
      {"missing tokenizer",
       {test_model("lookup.onnx"), "/nonexistent/tokenizer.json"},
       "tokenizer.json"},
  };
  for (const auto& c : cases) {
    const auto runner = OnnxEmbedder::load(c.files, {});
    ASSERT_FALSE(runner) << c.what;
    EXPECT_NE(runner.error().message.find(c.says), std::string::npos)
        << c.what << ": " << runner.error().message;
  }
}

}  // namespace
