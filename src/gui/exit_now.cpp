#include "gui/exit_now.h"

#include <cstdio>
#include <cstdlib>

#include "storage/audit_store.h"

namespace qm::gui {

void exit_now(int status) noexcept {
  // Console lines are written whole as they come; this catches any library's stdio.
  std::fflush(nullptr);
  std::_Exit(status);
}

void quit_program(const storage::AuditStore* store) noexcept {
  if (store == nullptr) exit_now(EXIT_SUCCESS);
  // Held until the end: the monitor can neither write nor lose a row after the line.
  const auto held = storage::report_lost_rows_at_exit(*store);
  exit_now(EXIT_SUCCESS);
}

}  // namespace qm::gui
