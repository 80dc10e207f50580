#pragma once

// The dashboard's state: built once at start, then changed only by update().

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "gui/tab.h"
#include "scanner/engine.h"
#include "scanner/rule.h"
#include "storage/log_event.h"

namespace qm::ai {
class IntentModel;
}
namespace qm::storage {
class AuditStore;
}
namespace qm::platform {
class LoginItemService;
}

namespace qm::gui {

// The most entries the activity list holds after an update.
inline constexpr std::size_t MAX_LOG_EVENTS = 200;

struct DashboardApp {
  std::vector<storage::LogEvent> log_events;  // newest first
  std::shared_ptr<scanner::Engine> engine;
  std::shared_ptr<storage::AuditStore> audit_store;
  std::shared_ptr<void> tray_icon;   // keeps the status-bar item alive; never read here
  std::vector<scanner::Rule> rules;  // display copy for the Settings page
  std::shared_ptr<ai::IntentModel> intent_model;
  std::uint64_t threats_blocked = 0;
  std::uint64_t total_scans = 0;
  bool auto_start = false;
  bool ai_enabled = false;
  Tab current_tab = Tab::Dashboard;
  // The system's login items, which ToggleAutoStart changes.
  std::shared_ptr<platform::LoginItemService> login_items;
};

// The window's title.
inline std::string title(const DashboardApp&) { return "Quillmark"; }

}  // namespace qm::gui
