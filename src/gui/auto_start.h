#pragma once

// Launch at login: one login item, named after the program's executable file.

#include <string>

#include "base/result.h"
#include "platform/login_items.h"

namespace qm::gui {

// The program's login item, described afresh for each operation. It starts the program
// without arguments and not hidden.
struct LoginItem {
  std::string item_name;        // executable file name, a final ".app" removed
  std::string executable_path;  // as the system reports it, valid UTF-8
};

// The item for an executable path; fails when the path is not valid UTF-8.
Result<LoginItem> login_item_for(std::string executable_path);

// The item for the running executable; fails when its path cannot be found or is not
// valid UTF-8.
Result<LoginItem> make_login_item();

// Whether a login item of the program's name is listed (names compared after trimming
// white space from both ends, case-sensitive). A failed listing answers false; a failed
// make_login_item is returned.
Result<bool> is_auto_start_enabled(platform::LoginItemService& service);

// Adds (on) or removes (off) the login item without looking at the list first, drops the
// outcome and prints the switch's line either way. When the program's own path cannot be
// found, prints the cause on standard error and ends the process with a failure status.
void set_auto_start(platform::LoginItemService& service, bool on);

}  // namespace qm::gui
