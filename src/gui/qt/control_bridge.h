#pragma once

// What the QML controls call when the user acts on them; the renderer turns each call
// into the control's Message.

#include <QObject>
#include <functional>

namespace qm::gui::qt {

class ControlBridge final : public QObject {
  Q_OBJECT

 public:
  struct Handlers {
    std::function<void(int id)> press;
    std::function<void(int id, bool checked)> toggle;
    std::function<void(int id, int index)> pick;
  };

  explicit ControlBridge(Handlers handlers) : handlers_(std::move(handlers)) {}

  Q_INVOKABLE void press(int id) { handlers_.press(id); }
  Q_INVOKABLE void toggle(int id, bool checked) { handlers_.toggle(id, checked); }
  Q_INVOKABLE void pick(int id, int index) { handlers_.pick(id, index); }

 private:
  Handlers handlers_;
};

}  // namespace qm::gui::qt
