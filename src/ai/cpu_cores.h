#pragma once

namespace qm::ai {

// Physical cores this process may run on (hyper-threads counted once), at least 1.
int physical_core_count() noexcept;

}  // namespace qm::ai
