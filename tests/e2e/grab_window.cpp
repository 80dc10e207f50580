// grab_window WINDOW FILE.png: saves what X window WINDOW shows as a PNG.

#include <QGuiApplication>
#include <QPixmap>
#include <QScreen>
#include <cstdlib>

int main(int argc, char** argv) {
  if (argc != 3) return 64;
  const QGuiApplication application(argc, argv);
  const auto window = static_cast<WId>(std::strtoul(argv[1], nullptr, 0));
  const QPixmap image = QGuiApplication::primaryScreen()->grabWindow(window);
  return !image.isNull() && image.save(QString::fromLocal8Bit(argv[2]), "PNG") ? 0 : 1;
}
