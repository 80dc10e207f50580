/*
 * Probes OpenGL with a throwaway context on an offscreen surface, and only if that fails switches
 * Qt Quick to its software renderer before any window is made.
 */
#include "gui/qt/graphics_backend.h"

#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QQuickWindow>

namespace qm::gui::qt {
namespace {

bool opengl_works() {
  QOpenGLContext context;
  if (!context.create()) return false;
  QOffscreenSurface surface;
  surface.setFormat(context.format());
  surface.create();
  // Both the surface and the context must work; the context is released again so nothing stays
  // current.
  const bool current = surface.isValid() && context.makeCurrent(&surface);
  if (current) context.doneCurrent();
  return current;
}

}  // namespace

GraphicsBackend choose_graphics_backend() {
  if (opengl_works()) return GraphicsBackend::Gpu;
  QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
  return GraphicsBackend::Software;
}

}  // namespace qm::gui::qt
