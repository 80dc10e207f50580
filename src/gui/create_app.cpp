/*
 * Builds the dashboard state at start-up by running each step in turn and stopping at the first
 * failure with a one-line message. The engine and the audit store sit behind shared pointers,
 * which the monitor subscription later copies for its worker. The rule list shown on the Settings
 * page is copied out of the engine.
 */
#include "gui/create_app.h"

#include <utility>

#include "base/console.h"
#include "gui/auto_start.h"
#include "scanner/default_rules.h"
#include "scanner/engine.h"
#include "storage/app_dirs.h"
#include "storage/audit_store.h"

namespace qm::gui {

Result<DashboardApp> create_app(const AppServices& services) {
  std::vector<scanner::Rule> rules = scanner::default_rules();

  std::optional<std::filesystem::path> cache_dir;
  // A cache directory that cannot be resolved is not an error: the model loader simply gets no
  // directory.
  if (auto dirs = storage::resolve_app_dirs()) cache_dir = std::move(dirs->cache_dir);

  auto model = ai::load_intent_model(cache_dir, services.model_options);
  if (!model) return fail("Failed to init AI Brain: " + model.error().message);

  auto built = scanner::build_engine(std::move(rules));
  if (!built) return fail(built.error().message + ": " + built.error().cause);
  std::shared_ptr<scanner::Engine> engine = std::move(*built);
  engine->set_intent_model(*model);

  auto store = storage::open_audit_store(services.audit_passphrase);
  if (!store) return fail("Failed to open Audit DB: " + storage::describe(store.error()));
  auto audit_store = std::make_shared<storage::AuditStore>(std::move(*store));

  // Start-up goes on with an empty list, but the user learns that the log is unreadable
  // (a damaged file, another program's table): the file is left as it is.
  auto recent = storage::load_recent_events(*audit_store);
  std::vector<storage::LogEvent> log_events;
  if (recent) {
    log_events = std::move(*recent);
  } else {
    console::err("⚠️ Audit log could not be read: {}", storage::describe(recent.error()));
  }

  auto tray_icon = services.create_tray_icon();
  if (!tray_icon) return fail(tray_icon.error().message);

  // Copied after the engine is built, so the Settings page shows the rules as the engine holds
  // them.
  std::vector<scanner::Rule> rule_copy = engine->get_rules();

  // Only a failure to find the program's own path stops start-up here; a failed listing reads as
  // off.
  const auto auto_start = is_auto_start_enabled(*services.login_items);
  if (!auto_start) return fail(auto_start.error().message);

  DashboardApp app;
  app.log_events = std::move(log_events);
  app.engine = std::move(engine);
  app.audit_store = std::move(audit_store);
  app.tray_icon = std::move(*tray_icon);
  app.rules = std::move(rule_copy);
  app.intent_model = std::move(*model);
  app.auto_start = *auto_start;
  app.login_items = services.login_items;
  return app;
}

}  // namespace qm::gui
