#pragma once

#include <atomic>
#include <string_view>

namespace qm::monitor {

// Reads and clears the engine's rescan request in one step.
inline bool take_rescan_request(std::atomic<bool>& rescan_requested) {
  return rescan_requested.exchange(false, std::memory_order_acq_rel);
}

// The tick's change test: a text whose digest differs from the last one dealt with is
// scanned. An unchanged one is scanned again only when a rescan was requested; the
// request is taken on such a tick alone, so a request raised while a new text arrives
// makes the next unchanged tick scan that text once more.
inline bool is_due_for_scan(std::string_view digest, std::string_view last_digest,
                            std::atomic<bool>& rescan_requested) {
  if (digest != last_digest) return true;
  return take_rescan_request(rescan_requested);
}

}  // namespace qm::monitor
