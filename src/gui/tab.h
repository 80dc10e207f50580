#pragma once

#include <cstdint>
#include <string_view>

namespace qm::gui {

// The page the dashboard shows.
enum class Tab : std::uint8_t { Dashboard, Logs, Settings };

// "Dashboard", "Logs" or "Settings": the tab's debug text.
std::string_view tab_name(Tab tab) noexcept;

}  // namespace qm::gui
