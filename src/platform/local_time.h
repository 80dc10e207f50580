#pragma once

// The local time of day, as the system's time-zone setting gives it.

#include <string>

namespace qm::platform {

// The present local time of day as "%H:%M:%S" (hour 00 to 23). When the system gives no
// usable local time, the time of day in UTC.
std::string local_time_of_day();

}  // namespace qm::platform
