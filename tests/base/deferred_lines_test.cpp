#include "base/deferred_lines.h"

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "blocked_pipe.h"

namespace qm {
namespace {

// Each thread writes after releasing the lock that numbered its line, as the audit store
// does; standard error is a pipe read by another thread, so that writes wait now and then.
TEST(DeferredLines, LinesAddedUnderOneLockByManyThreadsAreWrittenInTheOrderAdded) {
  constexpr int kThreads = 8;
  constexpr int kLinesPerThread = 300;
  testing::RedirectedToPipe err(STDERR_FILENO);
  auto text = err.read_in_background();
  DeferredLines lines;
  std::mutex numbers_lock;
  int next_number = 0;  // guarded by numbers_lock
  std::vector<std::thread> writers;
  for (int t = 0; t < kThreads; ++t) {
    writers.emplace_back([&] {
      for (int i = 0; i < kLinesPerThread; ++i) {
        {
          const std::lock_guard guard(numbers_lock);
          lines.add(fmt::format("line {}", next_number++));
        }
        lines.write();
      }
    });
  }
  for (std::thread& writer : writers) writer.join();
  err.restore();

  std::string expected;
  for (int n = 0; n < kThreads * kLinesPerThread; ++n) expected += fmt::format("line {}\n", n);
  EXPECT_EQ(text.get(), expected);
}

}  // namespace
}  // namespace qm
