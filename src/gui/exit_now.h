#pragma once

namespace qm::storage {
struct AuditStore;
}

namespace qm::gui {

// Ends the process at once with `status`: says the audit rows that `store` lost and has
// not yet reported, when start-up has opened it (else null) and there are any, then
// flushes the console's streams. Its waits are bounded (report_lost_rows_at_exit), so a
// stuck insert or a blocked standard error cannot keep the process from ending. Nothing
// is torn down or saved: audit rows are already written, rule changes end with the process.
[[noreturn]] void exit_now(const storage::AuditStore* store, int status) noexcept;

// The end that the user or the session asks for (Ctrl+Q, the tray's "Quit Quillmark",
// SIGTERM, SIGINT): exit_now with status 0.
[[noreturn]] void quit_program(const storage::AuditStore* store) noexcept;

}  // namespace qm::gui
