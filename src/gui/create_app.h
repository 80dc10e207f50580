#pragma once

// Start-up: builds everything the dashboard and the monitor need, in a fixed order, and
// assembles the dashboard state. A step that fails stops start-up with the one line that
// goes to standard error.

#include <functional>
#include <memory>

#include "ai/load_intent_model.h"
#include "base/result.h"
#include "gui/dashboard_app.h"
#include "platform/login_items.h"
#include "storage/audit_passphrase.h"

namespace qm::gui {

// The services start-up uses that live outside this library.
struct AppServices {
  // Makes the status-bar item; the value keeps it alive. The error is the cause alone.
  std::function<Result<std::shared_ptr<void>>()> create_tray_icon;
  std::shared_ptr<platform::LoginItemService> login_items;
  ai::IntentModelOptions model_options;
  // The passphrase setting, taken out of the environment at start.
  storage::AuditPassphraseSetting audit_passphrase;
};

// Runs the steps: rule table, cache directory, intent model, engine, audit store, newest
// rows (a failed read gives an empty list and the line "⚠️ Audit log could not be read: "
// with the cause on standard error), status-bar item, rule copy, launch-at-login state. The error's
// message is the whole line for standard error, e.g. "Failed to open Audit DB: file is not a
// database (SQLite result code 26)".
Result<DashboardApp> create_app(const AppServices& services);

}  // namespace qm::gui
