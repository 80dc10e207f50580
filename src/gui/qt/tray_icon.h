#pragma once

// The status-bar (system tray) item: a red square, the tooltip "Quillmark Active" and a
// menu with the one entry "Quit Quillmark". It shows for as long as the object lives.

#include <QIcon>
#include <QMenu>
#include <QSystemTrayIcon>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>

#include "base/result.h"

namespace qm::gui::qt {

class TrayIcon {
 public:
  TrayIcon(const QIcon& icon, std::function<void()> on_quit);
  TrayIcon(const TrayIcon&) = delete;
  TrayIcon& operator=(const TrayIcon&) = delete;

 private:
  QMenu menu_;
  QSystemTrayIcon icon_;  // after the menu it shows, so it goes first
};

// An icon from RGBA bytes; rejects a byte count that is not a multiple of 4 or not
// width * height * 4.
Result<QIcon> make_icon_image(std::span<const std::uint8_t> rgba, int width, int height);

// Builds and shows the item; `on_quit` runs when "Quit Quillmark" is chosen. A desktop
// without a tray host is no failure: the item appears once a host does.
Result<std::unique_ptr<TrayIcon>> create_tray_icon(std::function<void()> on_quit);

}  // namespace qm::gui::qt
