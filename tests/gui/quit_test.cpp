// The program's quit on SIGTERM, in a probe program whose standard error this test leaves
// unread (quit_probe.cpp). The signal goes to the probe once its event loop idles, as the
// program's mostly does: ThreadSanitizer's runtime holds back a signal that arrives
// outside a blocking call, and was seen to lose one then, a few times in a thousand.

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <csignal>
#include <string>

#include "blocked_pipe.h"
#include "failing_audit_store.h"
#include "probe_process.h"
#include "temp_folder.h"

namespace qm::gui {
namespace {

using qm::testing::ProbeProcess;

TEST(Quit, EndsWithStatus0WithinTheBoundWhileStandardErrorIsBlocked) {
  for (const std::string scene : {"own-line-unwritten", "writer-blocked"}) {
    SCOPED_TRACE(scene);
    const qm::testing::TempFolder folder;
    ProbeProcess probe({QM_QUIT_PROBE, scene, folder.path() / "audit.db"});
    ASSERT_TRUE(probe.started());
    ASSERT_EQ(probe.read_line(), "ready");
    ASSERT_TRUE(probe.wait_until_polling());
    probe.send_signal(SIGTERM);
    const auto status = probe.wait_end();
    ASSERT_TRUE(status) << "still running " << qm::testing::kProbeWait.count()
                        << " s after SIGTERM";
    EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << "wait status " << *status;
  }
}

TEST(Quit, SaysEveryLostRowOnceAndInOrderWhenStandardErrorIsReadAgain) {
  const qm::testing::TempFolder folder;
  ProbeProcess probe({QM_QUIT_PROBE, "reader-resuming", folder.path() / "audit.db"});
  ASSERT_TRUE(probe.started());
  ASSERT_EQ(probe.read_line(), "ready");
  ASSERT_TRUE(probe.wait_until_polling());
  probe.send_signal(SIGTERM);
  const std::string text = qm::testing::without_filler(probe.read_error_to_end());
  const auto status = probe.wait_end();
  ASSERT_TRUE(status) << "still running";
  EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << "wait status " << *status;
  const std::string row_lost(qm::testing::kRowLostLine);
  EXPECT_EQ(text, row_lost + "1 row lost since the last report\n" + row_lost +
                      "2 rows lost since the last report\n"
                      "⚠️ Audit log at exit: 1 row lost since the last report\n");
}

}  // namespace
}  // namespace qm::gui
