// autostart_probe MODE [AUDIT_DB]: first does to its own executable file what MODE says
// ("keep": nothing, "remove": deletes it, "replace": puts a new file in its place), then
// switches launch at login on through the dashboard's update, as a click would, and prints
// "switch on" or "switch off" with the state the switch took. With AUDIT_DB, the
// dashboard's audit store there has lost two rows, the second not yet said.

#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string_view>

#include "base/console.h"
#include "failing_audit_store.h"
#include "gui/update.h"
#include "platform/login_items.h"

int main(int argc, char** argv) {
  if (argc != 2 && argc != 3) return 64;
  const std::string_view mode = argv[1];
  const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe");
  if (mode == "remove" || mode == "replace") {
    if (::unlink(self.c_str()) != 0) return 65;
  }
  if (mode == "replace") {
    std::ofstream(self) << "#!/bin/sh\n";
    std::filesystem::permissions(self, std::filesystem::perms::owner_all);
  }
  qm::gui::DashboardApp app;
  app.login_items = qm::platform::make_login_item_service();
  if (argc == 3) {
    app.audit_store =
        std::make_shared<qm::storage::AuditStore>(qm::testing::open_failing_audit_store(argv[2]));
    qm::testing::lose_row(*app.audit_store, std::chrono::seconds{0});
    qm::testing::lose_row(*app.audit_store, std::chrono::seconds{1});
  }
  qm::gui::update(app, qm::gui::ToggleAutoStart{true});
  qm::console::out("switch {}", app.auto_start ? "on" : "off");
  return 0;
}
