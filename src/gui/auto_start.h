#pragma once

// Launch at login: one login item, named after the program's executable file.

#include <string>

#include "base/result.h"
#include "platform/login_items.h"

namespace qm::storage {
struct AuditStore;
}

namespace qm::gui {

// The program's login item, described afresh for each operation. It starts the program
// without arguments and not hidden.
struct LoginItem {
  std::string item_name;        // executable file name, a final ".app" removed
  std::string executable_path;  // as the system reports it, valid UTF-8
  // The executable was removed while the program ran and nothing took its place: the item
  // still has its name, but there is no program to start.
  bool executable_removed = false;
};

// The item for an executable path; fails when the path is not valid UTF-8.
Result<LoginItem> login_item_for(std::string executable_path);

// The item for the running executable (or the file that replaced it); fails when its path
// cannot be found or is not valid UTF-8.
Result<LoginItem> make_login_item();

// Whether a login item of the program's name is listed (names compared after trimming
// white space from both ends, case-sensitive). A failed listing answers false; a failed
// make_login_item is returned.
Result<bool> is_auto_start_enabled(platform::LoginItemService& service);

// Switches launch at login and gives the state the switch takes. On adds the item without
// looking at the list first; off removes every listed item that is_auto_start_enabled
// counts as the program's, and the item's own name in any case. The service's outcome is
// dropped and the switch's line printed either way, except that on with the executable
// removed adds nothing, prints the reason on standard error and leaves the switch off.
// When the program's own path cannot be found, prints the cause on standard error and
// ends the process with a failure status, after the audit rows that `audit_store` (null
// before start-up has opened it) lost and has not yet said (exit_now).
bool set_auto_start(platform::LoginItemService& service, bool on,
                    const storage::AuditStore* audit_store);

}  // namespace qm::gui
