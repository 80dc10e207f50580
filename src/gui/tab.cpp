/*
 * Gives each tab its debug name; a value outside the three enumerators falls back to "Settings".
 */
#include "gui/tab.h"

namespace qm::gui {

std::string_view tab_name(Tab tab) noexcept {
  switch (tab) {
    case Tab::Dashboard:
      return "Dashboard";
    case Tab::Logs:
      return "Logs";
    case Tab::Settings:
      return "Settings";
  }
  return "Settings";
}

}  // namespace qm::gui
