/*
 * Applies one dashboard message by visiting the variant with an overload per message kind,
 * changing counters, the log list, the tab, the rules or the settings; update always returns an
 * empty Command.
 */
#include "gui/update.h"

#include <atomic>
#include <utility>

#include "base/console.h"
#include "gui/auto_start.h"

namespace qm::gui {
namespace {

struct Apply {
  DashboardApp& app;

  void operator()(EventReceived& m) const {
    ++app.total_scans;
    const std::string& action = m.event.action;
    if (action.find("BLOCKED") != std::string::npos ||
        action.find("REDACTED") != std::string::npos) {
      ++app.threats_blocked;
    }
    // The newest event goes in front; at MAX_LOG_EVENTS the oldest, at the back, is dropped first,
    // so the list never grows past the limit.
    if (app.log_events.size() >= MAX_LOG_EVENTS) app.log_events.pop_back();
    app.log_events.insert(app.log_events.begin(), std::move(m.event));
  }

  void operator()(ClearLogs&) const { app.log_events.clear(); }

  void operator()(TabSelected& m) const {
    app.current_tab = m.tab;
    // Rules are read from the engine again on each switch to Settings, so the page shows what the
    // engine holds.
    if (m.tab == Tab::Settings) app.rules = app.engine->get_rules();
  }

  void operator()(RuleChanged& m) const {
    app.engine->update_rule(m.index, m.action);
    // The engine gets every change; the local copy only for an index it has.
    if (m.index < app.rules.size()) app.rules[m.index].action = m.action;
  }

  void operator()(ToggleAutoStart& m) const {
    app.auto_start = set_auto_start(*app.login_items, m.on, app.audit_store.get());
  }

  void operator()(ToggleAI& m) const {
    app.ai_enabled = m.on;
    app.engine->ai_enabled.store(m.on, std::memory_order_release);
    console::out("🧠 Sagelight AI Mode: {}", m.on ? "ACTIVE" : "IDLE");
  }
};

}  // namespace

Command update(DashboardApp& app, Message message) {
  std::visit(Apply{app}, message);
  return Command{};
}

}  // namespace qm::gui
