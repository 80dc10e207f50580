#include "gui/exit_now.h"

#include <cstdio>
#include <cstdlib>

namespace qm::gui {

void exit_now(int status) noexcept {
  // Console lines are written whole as they come; this catches any library's stdio.
  std::fflush(nullptr);
  std::_Exit(status);
}

}  // namespace qm::gui
