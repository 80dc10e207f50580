#pragma once

// Draws any element tree with Qt Quick, one QML component per kind that draws something
// (columns, rows and spaces are bare items), and turns the input of its controls into
// Messages. Each render keeps the items of the previous tree: a list entry keeps the items
// of the old entry that showed the same thing, any other element those of the element of
// the same kind at its position. So scroll positions, open lists and hover state survive a
// rebuild, and only changed properties are written.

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
