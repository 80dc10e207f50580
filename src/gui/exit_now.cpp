#include "gui/exit_now.h"

#include <cstdio>
#include <cstdlib>

#include "storage/audit_store.h"

namespace qm::gui {
namespace {

[[noreturn]] void end_process(int status) noexcept {
  // Console lines are written whole as they come; this catches any library's stdio.
  std::fflush(nullptr);
  std::_Exit(status);
}

}  // namespace

void exit_now(const storage::AuditStore* store, int status) noexcept {
  if (store == nullptr) end_process(status);
  // Held until the end: the monitor can neither write nor lose a row after the line.
  const auto held = storage::report_lost_rows_at_exit(*store);
  end_process(status);
}

void quit_program(const storage::AuditStore* store) noexcept { exit_now(store, EXIT_SUCCESS); }

}  // namespace qm::gui
