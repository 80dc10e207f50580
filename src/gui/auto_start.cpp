/*
 * Works out the program's login item and switches launch at login through a LoginItemService.
 * login_item_for derives the item's name from the executable path, and make_login_item adds
 * whether the executable was removed. The query, enable and disable paths all match listed names
 * with is_program_item, so a listed name that differs only by surrounding white space counts as
 * the program's.
 */
#include "gui/auto_start.h"

#include <algorithm>
#include <cstdlib>
#include <string_view>
#include <vector>

#include "base/console.h"
#include "base/utf8.h"
#include "gui/exit_now.h"
#include "platform/own_executable.h"

namespace qm::gui {
namespace {

// The one rule for which listed login items are the program's.
bool is_program_item(std::string_view listed_name, std::string_view item_name) {
  // A listed name that is not valid UTF-8 never counts as the program's.
  return utf8::is_valid(listed_name) && utf8::trim_white_space(listed_name) == item_name;
}

// The names under which the service lists the program's items, and the item's own name
// whether listed or not (also when the list cannot be read).
std::vector<std::string> names_to_remove(platform::LoginItemService& service,
                                         const std::string& item_name) {
  // The item's own name is removed even when the list cannot be read.
  std::vector<std::string> names{item_name};
  auto listed = service.list();
  if (!listed) return names;
  for (std::string& name : *listed) {
    // Each name is kept once, so the same entry is not removed twice.
    if (is_program_item(name, item_name) && std::ranges::find(names, name) == names.end()) {
      names.push_back(std::move(name));
    }
  }
  return names;
}

}  // namespace

Result<LoginItem> login_item_for(std::string executable_path) {
  if (!utf8::is_valid(executable_path)) {
    return fail("the executable's path is not valid UTF-8");
  }
  const std::size_t slash = executable_path.rfind('/');
  // "/Applications/Foo.app" gives "Foo", "/usr/bin/qm" gives "qm", and a path without a slash is
  // taken whole.
  std::string name =
      slash == std::string::npos ? executable_path : executable_path.substr(slash + 1);
  if (name.ends_with(".app")) {
    name.resize(name.size() - 4);
  }
  return LoginItem{std::move(name), std::move(executable_path)};
}

Result<LoginItem> make_login_item() {
  auto executable = platform::own_executable();
  if (!executable) return fail(executable.error().message);
  auto item = login_item_for(std::move(executable->path));
  // The removed flag is copied only when a login item was made.
  if (item) item->executable_removed = executable->removed;
  return item;
}

Result<bool> is_auto_start_enabled(platform::LoginItemService& service) {
  auto item = make_login_item();
  if (!item) return fail(item.error().message);
  const auto names = service.list();
  // A list that cannot be read counts as disabled, not as an error.
  if (!names) return false;
  return std::ranges::any_of(
      *names, [&](const std::string& name) { return is_program_item(name, item->item_name); });
}

bool set_auto_start(platform::LoginItemService& service, bool on,
                    const storage::AuditStore* audit_store) {
  auto item = make_login_item();
  if (!item) {
    console::err("{}", item.error().message);
    // Without a login item the switch cannot work either way, so the process ends with failure
    // status.
    exit_now(audit_store, EXIT_FAILURE);
  }
  // The service's outcomes are dropped on purpose: the switch follows the request either way.
  if (!on) {
    for (const std::string& name : names_to_remove(service, item->item_name)) {
      (void)service.remove(name);
    }
    console::out("💤 Auto-Start DISABLED");
    return false;
  }
  // An executable removed while the program ran is not registered; false keeps the switch off.
  if (item->executable_removed) {
    console::err("Launch at login stays off: {} was removed while the program ran",
                 item->executable_path);
    return false;
  }
  (void)service.add(item->item_name, item->executable_path, false);
  console::out("🚀 Auto-Start ENABLED");
  return true;
}

}  // namespace qm::gui
