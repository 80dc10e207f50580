#pragma once

#include <string_view>

#include "gui/dashboard_app.h"
#include "gui/element.h"

namespace qm::gui {

// The whole window content for the current state; changes nothing.
Element view(const DashboardApp& app);

// One navigation entry of the sidebar, framed when `tab` is the current tab.
Element nav_button(std::string_view label, Tab tab, std::string_view icon, Tab current_tab);

// One statistic card: the value (a number's text) above its label.
Element stat_card(std::string_view label, std::string value);

}  // namespace qm::gui
