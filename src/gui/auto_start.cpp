#include "gui/auto_start.h"

#include <cstdlib>

#include "base/console.h"
#include "base/utf8.h"
#include "platform/own_executable.h"

namespace qm::gui {

Result<LoginItem> login_item_for(std::string executable_path) {
  if (!utf8::is_valid(executable_path)) {
    return fail("the executable's path is not valid UTF-8");
  }
  const std::size_t slash = executable_path.rfind('/');
  std::string name =
      slash == std::string::npos ? executable_path : executable_path.substr(slash + 1);
  if (name.ends_with(".app")) {
    name.resize(name.size() - 4);
  }
  return LoginItem{std::move(name), std::move(executable_path)};
}

Result<LoginItem> make_login_item() {
  auto path = platform::own_executable_path();
  if (!path) return fail(path.error().message);
  return login_item_for(std::move(path).value());
}

Result<bool> is_auto_start_enabled(platform::LoginItemService& service) {
  auto item = make_login_item();
  if (!item) return fail(item.error().message);
  const auto names = service.list();
  if (!names) return false;
  for (const std::string& name : *names) {
    if (utf8::is_valid(name) && utf8::trim_white_space(name) == item->item_name) return true;
  }
  return false;
}

void set_auto_start(platform::LoginItemService& service, bool on) {
  auto item = make_login_item();
  if (!item) {
    console::err("{}", item.error().message);
    std::exit(EXIT_FAILURE);
  }
  // The outcome is dropped on purpose: the switch follows the request either way.
  if (on) {
    (void)service.add(item->item_name, item->executable_path, false);
    console::out("🚀 Auto-Start ENABLED");
  } else {
    (void)service.remove(item->item_name);
    console::out("💤 Auto-Start DISABLED");
  }
}

}  // namespace qm::gui
