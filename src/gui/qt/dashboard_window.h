#pragma once

// The dashboard's window: the application loop around update() drawn by the Qt Quick
// renderer. Messages from the controls (and, through post(), from the subscription) are
// handled in one batch once the window events at hand have been dispatched.

#include <QQmlEngine>
#include <QQuickWindow>
#include <QTimer>
#include <chrono>
#include <functional>
#include <memory>

#include "gui/app_loop.h"
#include "gui/qt/quick_renderer.h"

namespace qm::gui::qt {

class DashboardWindow final : public WindowShell {
 public:
  static constexpr int kWidth = 1024;
  static constexpr int kHeight = 768;
  // How long after show() the monitor waits for a first frame before it starts without one:
  // a window manager may never show the window (a workspace out of view, programs started
  // minimised, a screen locked at login), and the clipboard is guarded all the same.
  static constexpr std::chrono::milliseconds kMonitorStartWithoutFrame{2000};

  // Creates the window hidden; start() shows it. `start_without_frame` is how long the
  // monitor waits for a first frame after show().
  explicit DashboardWindow(
      DashboardApp app, std::chrono::milliseconds start_without_frame = kMonitorStartWithoutFrame);
  ~DashboardWindow() override;
  DashboardWindow(const DashboardWindow&) = delete;
  DashboardWindow& operator=(const DashboardWindow&) = delete;

  void start() { loop_.start(); }
  void post(Message message);

  // What the loop asks again after every batch; the monitor's subscription hooks in here.
  // Nothing runs before the window's first frame is out or, for a window that is not shown,
  // kMonitorStartWithoutFrame has passed with neither a frame nor a graphics error: a
  // window that cannot be drawn ends the program before the monitor has touched the
  // clipboard or the audit log. Whichever comes first asks once.
  void on_subscription(std::function<void(const DashboardApp&)> refresh) {
    subscription_ = std::move(refresh);
  }

  // Whether the monitor is still to start without a frame once the wait runs out.
  bool start_without_frame_pending() const { return start_without_frame_.isActive(); }

  QQuickWindow& window() noexcept { return *window_; }
  const AppLoop& loop() const noexcept { return loop_; }

  void set_title(std::string_view title) override;
  void apply_theme(const Theme& theme) override;
  void show() override;
  void refresh_subscription(const DashboardApp& app) override;
  void present(Element root) override;

 private:
  // Opens the subscription's gate, once: at the first frame or when the timer runs out.
  void open_subscription();

  QQmlEngine engine_;
  std::unique_ptr<QQuickWindow> window_;
  std::unique_ptr<QuickRenderer> renderer_;
  AppLoop loop_;
  std::function<void(const DashboardApp&)> subscription_;
  QTimer start_without_frame_;
  bool subscription_open_ = false;
  bool batch_posted_ = false;
};

}  // namespace qm::gui::qt
