// quit_probe SCENE AUDIT_DB: the program's quit on SIGTERM and SIGINT (QuitOnSignals and
// quit_program, in a Qt event loop) with an audit store at AUDIT_DB that loses every row,
// and a standard error, a pipe of its caller's, that it fills at once or after a line.
// Prints "ready" on standard output once SCENE is set:
//   own-line-unwritten  a row lost and said, one only counted, then standard error filled:
//                       the quit's own line finds no room.
//   writer-blocked      standard error filled, then a thread's row lost, whose line waits
//                       in write(2): the quit finds that line being written.
//   reader-resuming     a row lost and said, one counted, standard error filled, a thread's
//                       line waiting in write(2) for both, then a row counted after it: the
//                       quit's line is due after the waiting one, for a caller that reads
//                       standard error again once it has sent the signal.
// Ends with status 3 when nothing has ended it after two minutes.

#include <unistd.h>

#include <QCoreApplication>
#include <QTimer>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <string_view>
#include <thread>

#include "base/console.h"
#include "blocked_pipe.h"
#include "failing_audit_store.h"
#include "gui/exit_now.h"
#include "gui/qt/quit_on_signals.h"

namespace {

using std::chrono::seconds;

// Loses a row `after_start` on a thread of its own, and returns once that thread's line
// about it waits in write(2). The thread is left waiting: the process ends under it.
void block_a_writer(const qm::storage::AuditStore& store, seconds after_start) {
  std::atomic<pid_t> writer_tid = 0;
  std::thread([&store, &writer_tid, after_start] {
    writer_tid = ::gettid();
    qm::testing::lose_row(store, after_start);
  }).detach();
  while (writer_tid == 0) std::this_thread::yield();
  if (!qm::testing::wait_until_blocked_in_write(writer_tid, STDERR_FILENO)) std::_Exit(71);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) return 64;
  const std::string_view scene = argv[1];
  QCoreApplication application(argc, argv);
  const qm::storage::AuditStore store = qm::testing::open_failing_audit_store(argv[2]);
  if (scene == "own-line-unwritten") {
    qm::testing::lose_row(store, seconds{0});
    qm::testing::lose_row(store, seconds{1});
    qm::testing::fill_pipe(STDERR_FILENO);
  } else if (scene == "writer-blocked") {
    qm::testing::fill_pipe(STDERR_FILENO);
    block_a_writer(store, seconds{0});
  } else if (scene == "reader-resuming") {
    qm::testing::lose_row(store, seconds{0});
    qm::testing::lose_row(store, seconds{1});
    qm::testing::fill_pipe(STDERR_FILENO);
    block_a_writer(store, seconds{61});
    qm::testing::lose_row(store, seconds{62});
  } else {
    return 64;
  }
  const auto quit_on_signals =
      qm::gui::qt::QuitOnSignals::install([&store] { qm::gui::quit_program(&store); });
  if (!quit_on_signals) return 70;
  QTimer::singleShot(std::chrono::minutes{2}, [] { std::_Exit(3); });
  qm::console::out("ready");
  return QCoreApplication::exec();
}
