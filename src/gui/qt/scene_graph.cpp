#include "gui/qt/scene_graph.h"

#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QQuickWindow>
#include <QSGRendererInterface>

namespace qm::gui::qt {
namespace {

bool opengl_works() {
  QOpenGLContext context;
  if (!context.create()) return false;
  QOffscreenSurface surface;
  surface.setFormat(context.format());
  surface.create();
  const bool current = surface.isValid() && context.makeCurrent(&surface);
  if (current) context.doneCurrent();
  return current;
}

}  // namespace

void choose_scene_graph_backend() {
  // When OpenGL works the default stays, so QT_QUICK_BACKEND=software can still choose.
  if (!opengl_works()) QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
}

}  // namespace qm::gui::qt
