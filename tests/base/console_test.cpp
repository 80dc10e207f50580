/*
 * Tests qm::console. Lines written by many threads must each stay whole, and write_line must
 * append exactly one line feed. write_line_by, given a deadline, must either write the whole line
 * or give up without writing any of it, whether the pipe is full, has no reader, or the stream
 * lock is held by a writer blocked in its write. StdoutToFile redirects fd 1 to a temporary file,
 * while RedirectedToPipe from blocked_pipe.h makes a pipe whose fill and drain the test controls.
 */
#include "base/console.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <future>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "blocked_pipe.h"

namespace {

using qm::testing::RedirectedToPipe;

// Sends standard output to a temporary file for the life of the object.
class StdoutToFile {
 public:
  // The original fd 1 is duplicated first, so restore() can point fd 1 back at it.
  StdoutToFile() : file_(std::tmpfile()), saved_(::dup(STDOUT_FILENO)) {
    ::dup2(::fileno(file_), STDOUT_FILENO);
  }
  ~StdoutToFile() {
    restore();
    std::fclose(file_);
  }
  StdoutToFile(const StdoutToFile&) = delete;
  StdoutToFile& operator=(const StdoutToFile&) = delete;

  // Restores first, so nothing more lands in the file while it is being read.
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
  // Setting saved_ to -1 makes a second call do nothing, so the destructor after contents() does
  // not reuse a closed descriptor.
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
    // The x run is (i % 7) * 1000 long, from 0 to 6000. For example, i = 13 gives 6000 x's.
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
    // A line split or mixed with another matches no expected line, and the count check below
    // catches lines that were lost.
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

// write_line_by runs on a thread of its own, so that a call that hangs fails the test: the
// pipe is read then, which lets it end. Gives what it returned.
bool bounded_write_line_by(RedirectedToPipe& err, std::string_view line) {
  // The deadline is 200 ms after the call starts.
  auto written = std::async(std::launch::async, [line] {
    return qm::console::write_line_by(
        qm::console::Stream::Err, line,
        std::chrono::steady_clock::now() + std::chrono::milliseconds{200});
  });
  // If the call is still running, the pipe is drained in the background so the blocked write can
  // end. Then the result is taken, the stream restored and the reader joined.
  if (written.wait_for(qm::testing::kProbeWait) != std::future_status::ready) {
    ADD_FAILURE() << "write_line_by did not end";
    auto unblocked = err.read_in_background();
    const bool result = written.get();
    err.restore();
    unblocked.get();
    return result;
  }
  return written.get();
}

TEST(Console, WriteLineByWritesTheWholeLineWhenTheStreamTakesIt) {
  RedirectedToPipe err(STDERR_FILENO);
  auto text = err.read_in_background();
  EXPECT_TRUE(
      bounded_write_line_by(err, "⚠️ Audit log at exit: 1 row lost since the last report"));
  err.restore();
  EXPECT_EQ(text.get(), "⚠️ Audit log at exit: 1 row lost since the last report\n");
}

TEST(Console, WriteLineByGivesUpOnAPipeThatIsFullOrHasNoReader) {
  struct Case {
    std::string what;
    bool reader;
  };
  // With a reader, the drained text minus the filler must be empty, which proves no part of the
  // line was written.
  for (const Case& c : {Case{"full", true}, Case{"without a reader", false}}) {
    SCOPED_TRACE(c.what);
    RedirectedToPipe err(STDERR_FILENO);
    err.fill();
    if (!c.reader) err.close_read_end();  // a write would raise SIGPIPE and end the test
    EXPECT_FALSE(bounded_write_line_by(err, "the line"));
    if (c.reader) {
      auto text = err.read_in_background();
      err.restore();
      EXPECT_EQ(qm::testing::without_filler(text.get()), "") << "a piece of the line was written";
    }
  }
}

TEST(Console, WriteLineByGivesUpWhileAnotherLineWaitsInItsWrite) {
  RedirectedToPipe err(STDERR_FILENO);
  err.fill();
  std::atomic<pid_t> writer_tid = 0;
  std::thread writer([&writer_tid] {
    // The thread id is published so that wait_until_blocked_in_write can watch that thread's write
    // on standard error.
    writer_tid = ::gettid();
    qm::console::err("the line that waits");
  });
  while (writer_tid == 0) std::this_thread::yield();
  const bool blocked = qm::testing::wait_until_blocked_in_write(writer_tid, STDERR_FILENO);
  EXPECT_TRUE(blocked) << "the other line's write did not wait";
  // It holds the stream's lock meanwhile.
  if (blocked) {
    // The blocked writer holds the lock, so this call must time out before it can write.
    EXPECT_FALSE(bounded_write_line_by(err, "the line"));
  }
  auto text = err.read_in_background();
  writer.join();
  err.restore();
  // Once the pipe is drained, the waiting line completes, whole and alone.
  EXPECT_EQ(qm::testing::without_filler(text.get()), "the line that waits\n");
}

}  // namespace
