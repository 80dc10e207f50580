/*
 * Builds the tray item from raw RGBA bytes. create_tray_icon takes the square from
 * make_tray_image, make_icon_image checks its byte count and turns it into a QIcon, and the
 * TrayIcon constructor wires the quit menu and shows the icon.
 */
#include "gui/qt/tray_icon.h"

#include <QAction>
#include <QCursor>
#include <QImage>
#include <QPixmap>
#include <string>

#include "gui/tray_image.h"

namespace qm::gui::qt {

TrayIcon::TrayIcon(const QIcon& icon, std::function<void()> on_quit) {
  QAction* quit = menu_.addAction(QStringLiteral("Quit Quillmark"));
  // Connected with menu_ as the context object, so the lambda is disconnected once the member menu
  // is destroyed.
  QObject::connect(quit, &QAction::triggered, &menu_,
                   [on_quit = std::move(on_quit)] { on_quit(); });
  icon_.setIcon(icon);
  icon_.setToolTip(QStringLiteral("Quillmark Active"));
  icon_.setContextMenu(&menu_);
  // Hosts that report a left click as activation get the same menu there.
  QObject::connect(&icon_, &QSystemTrayIcon::activated, &menu_,
                   [this](QSystemTrayIcon::ActivationReason reason) {
                     if (reason == QSystemTrayIcon::Trigger) menu_.popup(QCursor::pos());
                   });
  icon_.show();
}

Result<QIcon> make_icon_image(std::span<const std::uint8_t> rgba, int width, int height) {
  const auto expected = static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4;
  // The expected count is computed in size_t, so 32 x 32 gives 4096 without int overflow; a
  // negative width would convert to a huge value there, but the first two tests reject it anyway.
  if (width <= 0 || height <= 0 || rgba.size() % 4 != 0 || rgba.size() != expected) {
    return fail("The icon image has " + std::to_string(rgba.size()) + " bytes, not " +
                std::to_string(width) + " x " + std::to_string(height) + " RGBA pixels");
  }
  // The QImage borrows the bytes; copy() gives the icon pixels of its own.
  const QImage image =
      QImage(rgba.data(), width, height, width * 4, QImage::Format_RGBA8888).copy();
  const QPixmap pixmap = QPixmap::fromImage(image);
  if (pixmap.isNull()) return fail("The icon image could not be made into a status-bar image");
  return QIcon(pixmap);
}

Result<std::unique_ptr<TrayIcon>> create_tray_icon(std::function<void()> on_quit) {
  const std::vector<std::uint8_t> rgba = make_tray_image();
  auto icon = make_icon_image(rgba, kTrayIconSize, kTrayIconSize);
  // A failure's message passes through unchanged as the Unexpected.
  if (!icon) return Unexpected{std::move(icon).error()};
  return std::make_unique<TrayIcon>(*icon, std::move(on_quit));
}

}  // namespace qm::gui::qt
