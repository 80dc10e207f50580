#pragma once

// The application loop around update(): a queue of messages handled in batches, and after
// each batch the title, theme and subscription asked again and the view rebuilt once.

#include <cstddef>
#include <deque>
#include <optional>
#include <string>
#include <string_view>

#include "gui/dashboard_app.h"
#include "gui/element.h"
#include "gui/message.h"
#include "gui/theme.h"

namespace qm::gui {

// The window side of the loop.
class WindowShell {
 public:
  virtual ~WindowShell() = default;
  virtual void set_title(std::string_view title) = 0;
  virtual void apply_theme(const Theme& theme) = 0;  // window background and text colours
  virtual void show() = 0;
  // Asked once at start and again after every batch; a running subscription whose
  // identity is unchanged stays as it is.
  virtual void refresh_subscription(const DashboardApp& app) = 0;
  virtual void present(Element root) = 0;
};

class AppLoop {
 public:
  static constexpr std::size_t kDebugLogSize = 10;

  AppLoop(DashboardApp app, WindowShell& shell);

  // Title, theme, show, the construction's (empty) command, subscription, first view.
  void start();

  // Queues a message from a control or from the subscription, in arrival order.
  void enqueue(Message message);

  bool has_work() const noexcept { return !queue_.empty(); }

  // Handles every queued message one at a time, then asks title, theme and subscription
  // again and rebuilds the view. Does nothing when there is no work.
  void run_batch();

  const DashboardApp& app() const noexcept { return app_; }
  // The debug texts of the last messages handed to update, oldest first.
  const std::deque<std::string>& debug_log() const noexcept { return debug_log_; }

 private:
  void refresh_window();

  DashboardApp app_;
  WindowShell& shell_;
  std::deque<Message> queue_;
  std::deque<std::string> debug_log_;
  std::optional<std::string> shown_title_;
};

}  // namespace qm::gui
