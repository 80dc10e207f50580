#pragma once

namespace qm::storage {
struct AuditStore;
}

namespace qm::gui {

// Ends the process at once with `status` after flushing the console's streams. Nothing
// is torn down or saved: audit rows are already written, rule changes end with the process.
[[noreturn]] void exit_now(int status) noexcept;

// The end that the user or the session asks for (Ctrl+Q, the tray's "Quit Quillmark",
// SIGTERM, SIGINT): says the audit rows that `store` lost and has not yet reported, when
// start-up has opened it and there are any, then ends the process with status 0.
[[noreturn]] void quit_program(const storage::AuditStore* store) noexcept;

}  // namespace qm::gui
