#pragma once

// Draws any element tree with Qt Quick, one QML component per element kind, and turns the
// input of its controls into Messages. Each render keeps the items of the previous tree
// where the kind at the same position is unchanged, so scroll positions, open lists and
// hover state survive a rebuild; only changed properties are written.

#include <QColor>
#include <functional>
#include <memory>

#include "gui/element.h"

class QQmlEngine;
class QQuickItem;

namespace qm::gui::qt {

class QuickRenderer {
 public:
  using MessageSink = std::function<void(Message)>;

  // Draws into `root`, filling its whole size. `text_colour` is handed down to texts and
  // controls that are given no colour of their own.
  QuickRenderer(QQmlEngine& engine, QQuickItem& root, QColor text_colour, MessageSink sink);
  QuickRenderer(const QuickRenderer&) = delete;
  QuickRenderer& operator=(const QuickRenderer&) = delete;
  ~QuickRenderer();

  void render(Element tree);
  // Lays the current tree out again, e.g. after the root was resized.
  void relayout();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace qm::gui::qt
