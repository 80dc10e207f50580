#pragma once

#include <atomic>

namespace qm::monitor {

// Reads and clears the engine's rescan request in one step.
inline bool take_rescan_request(std::atomic<bool>& rescan_requested) {
  return rescan_requested.exchange(false, std::memory_order_acq_rel);
}

}  // namespace qm::monitor
