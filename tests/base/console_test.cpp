#include "base/console.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

// Sends standard output to a temporary file for the life of the object.
class StdoutToFile {
 public:
  StdoutToFile() : file_(std::tmpfile()), saved_(::dup(STDOUT_FILENO)) {
    ::dup2(::fileno(file_), STDOUT_FILENO);
  }
  ~StdoutToFile() {
    restore();
    std::fclose(file_);
  }
  StdoutToFile(const StdoutToFile&) = delete;
  StdoutToFile& operator=(const StdoutToFile&) = delete;

  std::string contents() {
    restore();
    std::string text;
    std::rewind(file_);
    char buffer[65536];
    size_t n = 0;
    while ((n = std::fread(buffer, 1, sizeof buffer, file_)) > 0) text.append(buffer, n);
    return text;
  }

 private:
  void restore() {
    if (saved_ < 0) return;
    ::dup2(saved_, STDOUT_FILENO);
    ::close(saved_);
    saved_ = -1;
  }
  std::FILE* file_;
  int saved_;
};

TEST(Console, LinesFromManyThreadsNeverInterleave) {
  constexpr int kThreads = 8;
  constexpr int kLinesPerThread = 500;
  // Lines longer than PIPE_BUF too, so a single unlocked write would not be enough.
  auto line_of = [](int thread, int i) {
    return fmt::format("thread {} line {} {}", thread, i,
                       std::string(static_cast<size_t>(i % 7) * 1000, 'x'));
  };

  StdoutToFile capture;
  std::vector<std::thread> writers;
  for (int t = 0; t < kThreads; ++t) {
    writers.emplace_back([t, &line_of] {
      for (int i = 0; i < kLinesPerThread; ++i) qm::console::out("{}", line_of(t, i));
    });
  }
  for (auto& w : writers) w.join();

  std::set<std::string> expected;
  for (int t = 0; t < kThreads; ++t)
    for (int i = 0; i < kLinesPerThread; ++i) expected.insert(line_of(t, i));

  std::istringstream lines(capture.contents());
  std::set<std::string> seen;
  for (std::string line; std::getline(lines, line);) {
    ASSERT_TRUE(expected.count(line)) << "mixed line: " << line.substr(0, 80);
    seen.insert(line);
  }
  EXPECT_EQ(seen.size(), expected.size());
}

TEST(Console, WriteLineAppendsOneLineFeed) {
  StdoutToFile capture;
  qm::console::out("🔍 Detected {} matches in clipboard!", 2);
  qm::console::write_line(qm::console::Stream::Out, "");
  EXPECT_EQ(capture.contents(), "🔍 Detected 2 matches in clipboard!\n\n");
}

}  // namespace
