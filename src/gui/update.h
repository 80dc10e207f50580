#pragma once

#include "gui/dashboard_app.h"
#include "gui/message.h"

namespace qm::gui {

// What the toolkit is to run after an update; the dashboard never asks for anything.
struct Command {
  friend bool operator==(const Command&, const Command&) = default;
};

// Applies one message to the dashboard state. Runs on the main thread.
Command update(DashboardApp& app, Message message);

}  // namespace qm::gui
