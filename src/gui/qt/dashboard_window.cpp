#include "gui/qt/dashboard_window.h"

#include <QGuiApplication>
#include <QMetaObject>
#include <QPalette>
#include <QQuickItem>
#include <QTimer>

#include "gui/qt/qt_values.h"
#include "gui/qt/shell_log.h"

namespace qm::gui::qt {
namespace {

// A dark palette for the controls built from the theme's base colours.
QPalette dark_palette(const Theme& theme) {
  const QColor background = to_qcolor(theme.background);
  const QColor text = to_qcolor(theme.text);
  QPalette palette;
  palette.setColor(QPalette::Window, background);
  palette.setColor(QPalette::WindowText, text);
  palette.setColor(QPalette::Base, background.lighter(160));
  palette.setColor(QPalette::AlternateBase, background.lighter(115));
  palette.setColor(QPalette::Text, text);
  palette.setColor(QPalette::PlaceholderText, text.darker(160));
  palette.setColor(QPalette::Button, background.lighter(135));
  palette.setColor(QPalette::Light, background.lighter(180));
  palette.setColor(QPalette::Midlight, background.lighter(150));
  palette.setColor(QPalette::Mid, background.lighter(110));
  palette.setColor(QPalette::Dark, background.darker(130));
  palette.setColor(QPalette::Shadow, Qt::black);
  palette.setColor(QPalette::ButtonText, text);
  palette.setColor(QPalette::BrightText, Qt::white);
  palette.setColor(QPalette::Highlight, to_qcolor(theme.primary));
  palette.setColor(QPalette::HighlightedText, Qt::white);
  palette.setColor(QPalette::ToolTipBase, background);
  palette.setColor(QPalette::ToolTipText, text);
  palette.setColor(QPalette::Disabled, QPalette::Text, text.darker(180));
  palette.setColor(QPalette::Disabled, QPalette::ButtonText, text.darker(180));
  palette.setColor(QPalette::Disabled, QPalette::WindowText, text.darker(180));
  return palette;
}

}  // namespace

DashboardWindow::DashboardWindow(DashboardApp app, std::chrono::milliseconds start_without_frame)
    : loop_(std::move(app), *this) {
  // Controls take their palette from the application when their window is made.
  QGuiApplication::setPalette(dark_palette(theme()));
  window_ = std::make_unique<QQuickWindow>();
  window_->resize(kWidth, kHeight);
  renderer_ =
      std::make_unique<QuickRenderer>(engine_, *window_->contentItem(), to_qcolor(theme().text),
                                      [this](Message message) { post(std::move(message)); });
  // Queued: the frame may come from the render thread; the subscription runs on this one.
  QObject::connect(
      window_.get(), &QQuickWindow::frameSwapped, window_.get(), [this] { open_subscription(); },
      static_cast<Qt::ConnectionType>(Qt::QueuedConnection | Qt::SingleShotConnection));
  start_without_frame_.setSingleShot(true);
  start_without_frame_.setInterval(start_without_frame);
  QObject::connect(&start_without_frame_, &QTimer::timeout, &start_without_frame_, [this] {
    qCInfo(shell_log, "no frame yet: monitor started");
    open_subscription();
  });
  // Qt reports a renderer that cannot be made on this thread (the render thread posts it
  // here), so the error and the timer never overlap.
  QObject::connect(window_.get(), &QQuickWindow::sceneGraphError, &start_without_frame_,
                   [this] { start_without_frame_.stop(); });
}

DashboardWindow::~DashboardWindow() {
  // The window first: it releases the scene graph's nodes and textures of every item still
  // in it; the renderer then deletes the items themselves.
  window_.reset();
  renderer_.reset();
}

void DashboardWindow::post(Message message) {
  qCInfo(shell_log, "%s", describe_message(message).c_str());
  loop_.enqueue(std::move(message));
  if (batch_posted_) return;
  batch_posted_ = true;
  // Queued: it runs after the events at hand, so messages that arrive meanwhile join it.
  QMetaObject::invokeMethod(
      window_.get(),
      [this] {
        batch_posted_ = false;
        loop_.run_batch();
      },
      Qt::QueuedConnection);
}

void DashboardWindow::set_title(std::string_view title) {
  window_->setTitle(QString::fromUtf8(title.data(), static_cast<qsizetype>(title.size())));
}

void DashboardWindow::apply_theme(const Theme& theme) {
  window_->setColor(to_qcolor(theme.background));
}

void DashboardWindow::show() {
  window_->show();
  start_without_frame_.start();
}

void DashboardWindow::refresh_subscription(const DashboardApp& app) {
  if (subscription_open_ && subscription_) subscription_(app);
}

void DashboardWindow::open_subscription() {
  if (subscription_open_) return;
  subscription_open_ = true;
  start_without_frame_.stop();
  refresh_subscription(loop_.app());
}

void DashboardWindow::present(Element root) { renderer_->render(std::move(root)); }

}  // namespace qm::gui::qt
