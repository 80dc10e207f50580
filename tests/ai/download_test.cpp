/*
 * Checks fetch_hub_files against a FakeHub that serves published files in a named mode, each test
 * with its own TempDir cache. A fetch is judged by the paths it returns, the files and refs/main
 * it leaves in the cache, the hub's request log and the progress on standard error, which
 * CapturedStream(2) takes. Every failing mode must leave no file at all in the cache.
 * hub_endpoint's reading of HF_ENDPOINT and DownloadProgress's wording and pacing are tested on
 * their own, the pacing with a clock the test moves.
 */
#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "ai/download_progress.h"
#include "ai/hub_fetch.h"
#include "test_paths.h"
#include "test_support.h"

namespace {

namespace fs = std::filesystem;
using qm::ai::fetch_hub_files;
using qm::ai::HubFetchOptions;
using qm::ai::HubRepo;
using qm::ai::testing::bert_tokenizer_file;
using qm::ai::testing::CapturedStream;
using qm::ai::testing::FakeHub;
using qm::ai::testing::kHubCommit;
using qm::ai::testing::read_file;
using qm::ai::testing::TempDir;
using qm::ai::testing::test_model;

// The revision asked for is the name main. After the first test's fetch, refs/main holds
// kHubCommit.
const HubRepo kRepo{"sentence-transformers/all-MiniLM-L6-v2", "main"};
// The returned paths come in this order: the tests read [0] as the model and [1] as the tokenizer.
const std::vector<std::string> kFiles{"onnx/model.onnx", "tokenizer.json"};

void publish_model(const FakeHub& hub) {
  hub.publish(kRepo.repo, "onnx/model.onnx", test_model("lookup.onnx"));
  hub.publish(kRepo.repo, "tokenizer.json", bert_tokenizer_file());
}

// Three attempts with a 10 ms first pause keep the retry tests quick, and the 5 second connect and
// stall limits bound a hang. Tests that need other limits change the copy they get.
HubFetchOptions options_for(const std::string& endpoint) {
  HubFetchOptions options;
  options.endpoint = endpoint;
  options.limits.attempts = 3;
  options.limits.first_retry_pause = std::chrono::milliseconds(10);
  options.limits.connect_timeout_seconds = 5;
  options.limits.stall_seconds = 5;
  return options;
}

// Where the fetched files are expected: the repo name with its slash turned to --, then the commit
// that main resolved to.
fs::path snapshot(const fs::path& cache) {
  return cache / "models--sentence-transformers--all-MiniLM-L6-v2" / "snapshots" / kHubCommit;
}

// Every regular file under `dir`, as paths relative to it.
std::vector<std::string> files_under(const fs::path& dir) {
  std::vector<std::string> out;
  // A cache folder the fetch never made counts as empty, as recursive_directory_iterator throws on
  // a missing path.
  if (!fs::exists(dir)) return out;
  for (const auto& entry : fs::recursive_directory_iterator(dir)) {
    if (entry.is_regular_file()) out.push_back(fs::relative(entry.path(), dir).string());
  }
  return out;
}

TEST(HubFetch, FirstFetchDownloadsWithProgressAndTheSecondUsesTheCache) {
  const FakeHub hub("normal");
  publish_model(hub);
  const TempDir cache;

  // Standard error is captured from here, so the progress checked is that of the first fetch only.
  CapturedStream err(2);
  const auto paths = fetch_hub_files(cache.path(), kRepo, kFiles, options_for(hub.endpoint()));
  const std::string progress = err.text();
  ASSERT_TRUE(paths) << paths.error().message;

  ASSERT_EQ(paths->size(), 2U);
  EXPECT_EQ((*paths)[0], snapshot(cache.path()) / "onnx/model.onnx");
  EXPECT_EQ((*paths)[1], snapshot(cache.path()) / "tokenizer.json");
  EXPECT_EQ(read_file((*paths)[0]), read_file(test_model("lookup.onnx")));
  EXPECT_EQ(read_file((*paths)[1]), read_file(bert_tokenizer_file()));
  EXPECT_EQ(
      read_file(cache.path() / "models--sentence-transformers--all-MiniLM-L6-v2" / "refs" / "main"),
      kHubCommit);
  // Plain lines when standard error is no terminal, ending at 100%.
  EXPECT_NE(progress.find("Downloading onnx/model.onnx: "), std::string::npos) << progress;
  EXPECT_NE(progress.find("(100%)"), std::string::npos) << progress;
  EXPECT_EQ(progress.find('\r'), std::string::npos);
  // The model came through the hub's redirect; the tokenizer after it, by commit.
  EXPECT_NE(hub.requests().find("GET /sentence-transformers/all-MiniLM-L6-v2/resolve/main/"
                                "onnx/model.onnx 302"),
            std::string::npos)
      << hub.requests();
  EXPECT_NE(hub.requests().find(std::string("resolve/") + kHubCommit + "/tokenizer.json 200"),
            std::string::npos)
      << hub.requests();

  // The second fetch must add no request to the hub's log: everything comes from the snapshot the
  // first one left.
  const std::string requests_before = hub.requests();
  const auto again = fetch_hub_files(cache.path(), kRepo, kFiles, options_for(hub.endpoint()));
  ASSERT_TRUE(again) << again.error().message;
  EXPECT_EQ(*again, *paths);
  EXPECT_EQ(hub.requests(), requests_before);
}

// The cache is laid out by hand in the same shape the fetch leaves. The endpoint points where
// nothing listens, so success shows that no request was needed.
TEST(HubFetch, CacheFilledByAnotherToolIsUsedWithoutTheHub) {
  const TempDir cache;
  const auto folder = cache.path() / "models--sentence-transformers--all-MiniLM-L6-v2";
  fs::create_directories(snapshot(cache.path()) / "onnx");
  fs::create_directories(folder / "refs");
  fs::copy_file(test_model("lookup.onnx"), snapshot(cache.path()) / "onnx/model.onnx");
  fs::copy_file(bert_tokenizer_file(), snapshot(cache.path()) / "tokenizer.json");
  { std::ofstream(folder / "refs" / "main") << kHubCommit; }
  const auto paths =
      fetch_hub_files(cache.path(), kRepo, kFiles, options_for("http://127.0.0.1:1"));
  ASSERT_TRUE(paths) << paths.error().message;
  EXPECT_EQ((*paths)[0], snapshot(cache.path()) / "onnx/model.onnx");
}

// For each mode the fetch fails with a message holding the given text, and files_under finds no
// file anywhere in the cache, so neither a partial download nor refs/main is left to pass later
// for a finished one.
TEST(HubFetch, BadDownloadsFailCleanlyAndLeaveNoCompleteLookingFile) {
  struct Case {
    const char* mode;
    const char* says;
  };
  const std::vector<Case> cases = {
      {"truncated", "download failed: "},
      {"corrupt", "does not match"},
      {"missing", "HTTP status 404"},
  };
  for (const auto& c : cases) {
    const FakeHub hub(c.mode);
    publish_model(hub);
    const TempDir cache;
    CapturedStream err(2);
    const auto paths = fetch_hub_files(cache.path(), kRepo, kFiles, options_for(hub.endpoint()));
    // The captured progress is read and dropped; only the result is checked.
    err.text();
    ASSERT_FALSE(paths) << c.mode;
    EXPECT_NE(paths.error().message.find(c.says), std::string::npos)
        << c.mode << ": " << paths.error().message;
    EXPECT_EQ(files_under(cache.path()), std::vector<std::string>{}) << c.mode;
  }
}

// Though three attempts are allowed, a 404 gives exactly one request and the tokenizer is never
// asked for. The flaky hub answers 503 at least once, and the same cache, left empty by the failed
// fetch, is then filled after a retry.
TEST(HubFetch, MissingFileIsNotRetriedButTransientFailuresAre) {
  const FakeHub missing("missing");
  const TempDir cache;
  EXPECT_FALSE(fetch_hub_files(cache.path(), kRepo, kFiles, options_for(missing.endpoint())));
  EXPECT_EQ(missing.requests(),
            "GET /sentence-transformers/all-MiniLM-L6-v2/resolve/main/onnx/model.onnx 404\n");

  const FakeHub flaky("flaky");
  publish_model(flaky);
  CapturedStream err(2);
  const auto paths = fetch_hub_files(cache.path(), kRepo, kFiles, options_for(flaky.endpoint()));
  err.text();
  ASSERT_TRUE(paths) << paths.error().message;
  EXPECT_NE(flaky.requests().find("onnx/model.onnx 503\n"), std::string::npos);
  EXPECT_EQ(read_file((*paths)[0]), read_file(test_model("lookup.onnx")));
}

// One attempt, so the stall is not retried, and a one second stall limit to keep the test short.
TEST(HubFetch, StalledTransferIsAbortedAfterTheStallTime) {
  const FakeHub hub("stalled");
  publish_model(hub);
  const TempDir cache;
  auto options = options_for(hub.endpoint());
  options.limits.attempts = 1;
  options.limits.stall_seconds = 1;
  CapturedStream err(2);
  const auto paths = fetch_hub_files(cache.path(), kRepo, kFiles, options);
  err.text();
  ASSERT_FALSE(paths);
  EXPECT_NE(paths.error().message.find("download failed: "), std::string::npos);
  EXPECT_EQ(files_under(cache.path()), std::vector<std::string>{});
}

TEST(HubFetch, UnreachableHubFailsCleanly) {
  const TempDir cache;
  // Port 1 on the loopback interface: nothing listens there.
  const auto paths =
      fetch_hub_files(cache.path(), kRepo, kFiles, options_for("http://127.0.0.1:1"));
  ASSERT_FALSE(paths);
  EXPECT_NE(paths.error().message.find("download failed: http://127.0.0.1:1/"), std::string::npos)
      << paths.error().message;
  EXPECT_EQ(files_under(cache.path()), std::vector<std::string>{});
}

// A trailing slash is dropped, and an empty value counts as unset, both of those giving
// kDefaultHubEndpoint; the variable is removed at the end so later tests see the default.
TEST(HubFetch, EndpointComesFromHfEndpoint) {
  ::setenv("HF_ENDPOINT", "http://mirror.test:8080/", 1);
  EXPECT_EQ(qm::ai::hub_endpoint(), "http://mirror.test:8080");
  ::setenv("HF_ENDPOINT", "", 1);
  EXPECT_EQ(qm::ai::hub_endpoint(), qm::ai::kDefaultHubEndpoint);
  ::unsetenv("HF_ENDPOINT");
  EXPECT_EQ(qm::ai::hub_endpoint(), qm::ai::kDefaultHubEndpoint);
}

// 30 MB of 90 MB in 3 seconds is 10 MB/s, so the 60 MB left take 0:06, and 33.3% is shown as 33%.
// A total of 0 shows only the bytes done and the rate, 1500 bytes being 1.5 kB.
TEST(DownloadProgress, DescribesNameBytesPercentRateAndTimeLeft) {
  using std::chrono::seconds;
  EXPECT_EQ(
      qm::ai::DownloadProgress::describe("onnx/model.onnx", 30'000'000, 90'000'000, seconds(3)),
      "Downloading onnx/model.onnx: 30.0 MB / 90.0 MB (33%), 10.0 MB/s, 0:06 left");
  EXPECT_EQ(qm::ai::DownloadProgress::describe("tokenizer.json", 1500, 0, seconds(1)),
            "Downloading tokenizer.json: 1.5 kB, 1.5 kB/s");
}

// A clock that the test moves by hand.
std::chrono::steady_clock::time_point fake_now;
// Passed to DownloadProgress in place of the steady clock, so only the test's own steps move time.
std::chrono::steady_clock::time_point read_fake_clock() { return fake_now; }

// The updates for 10% to 90% fall at 0, 30, …, 240 ms; they are drawn at 0, 120 and 240 ms, each
// at least 100 ms after the last drawn. The 100% line makes the fourth carriage return, and only
// the end writes a newline.
TEST(DownloadProgress, TerminalLineIsRedrawnInPlaceAtMostTenTimesASecond) {
  using std::chrono::milliseconds;
  CapturedStream err(2);
  {
    qm::ai::DownloadProgress progress("f", true, &read_fake_clock);
    // Updates every 30 ms: drawn at 0, 120 and 240 ms only.
    for (std::uint64_t done = 10; done <= 90; done += 10) {
      progress.update(done, 100);
      fake_now += milliseconds(30);
    }
    progress.update(100, 100);
    progress.finish();
  }
  const std::string text = err.text();
  EXPECT_TRUE(text.starts_with("\rDownloading f: 10 B / 100 B (10%)")) << text;
  EXPECT_NE(text.find("\rDownloading f: 50 B / 100 B (50%)"), std::string::npos) << text;
  EXPECT_NE(text.find("\rDownloading f: 90 B / 100 B (90%)"), std::string::npos) << text;
  EXPECT_EQ(std::count(text.begin(), text.end(), '\r'), 4);
  EXPECT_NE(text.find("\rDownloading f: 100 B / 100 B (100%)"), std::string::npos) << text;
  EXPECT_TRUE(text.ends_with("\n"));
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 1);
}

// Without a terminal a line is written at the first update and at each quarter reached; the 100%
// line is the last, finish adding no sixth.
TEST(DownloadProgress, PlainLinesAtEachQuarterAndAtTheEnd) {
  CapturedStream err(2);
  {
    qm::ai::DownloadProgress progress("f", false);
    for (std::uint64_t done = 1; done <= 100; ++done) progress.update(done, 100);
    progress.finish();
  }
  const std::string text = err.text();
  EXPECT_EQ(text.find('\r'), std::string::npos);
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 5) << text;
  for (const char* part : {"1 B / 100 B (1%)", "25 B / 100 B (25%)", "50 B / 100 B (50%)",
                           "75 B / 100 B (75%)", "100 B / 100 B (100%)"}) {
    EXPECT_NE(text.find(part), std::string::npos) << part << " in " << text;
  }
}

}  // namespace
