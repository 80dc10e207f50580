#pragma once

// The system's list of programs started when the user logs in. Each call reaches the
// system afresh; nothing is cached between calls.

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"

namespace qm::platform {

class LoginItemService {
 public:
  virtual ~LoginItemService() = default;

  // Registers `executable_path`, started without arguments, under `name`: list() then
  // shows `name` (unless hidden).
  virtual Status<> add(std::string_view name, std::string_view executable_path, bool hidden) = 0;
  // Deletes every login item that list() shows as `name`, however it was registered;
  // fails when there is none.
  virtual Status<> remove(std::string_view name) = 0;
  // The names of all of the user's login items, as the system lists them.
  virtual Result<std::vector<std::string>> list() = 0;
};

// The login-item service of this platform.
std::shared_ptr<LoginItemService> make_login_item_service();

}  // namespace qm::platform
