#pragma once

namespace qm::gui {

// Ends the process at once with `status` after flushing the console's streams. Nothing
// is torn down or saved: audit rows are already written, rule changes end with the process.
[[noreturn]] void exit_now(int status) noexcept;

}  // namespace qm::gui
