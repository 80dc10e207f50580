// Cost of rebuilding the dashboard: the element tree alone, and tree plus Qt Quick
// reconcile, layout and a drawn frame, for the Activity Log with 200 entries and the
// Settings page with 48 rules. Runs on the X display in DISPLAY, else on Qt's offscreen
// platform (software drawing).

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QGuiApplication>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QThread>
#include <cstdlib>
#include <fstream>
#include <string>

#include "gui/qt/graphics_backend.h"
#include "gui/qt/quick_renderer.h"
#include "gui/update.h"
#include "gui/view.h"

namespace qm::gui {
namespace {

using scanner::Action;

storage::LogEvent event(std::size_t i) {
  static const char* const kActions[] = {"BLOCKED", "WARNED", "REDACTED", "FORMATTED"};
  return {"12:34:" + std::to_string(10 + i % 50), "Credit_Card_Global " + std::to_string(i),
          kActions[i % 4], "card 4111 [Credit_Card_Global_REDACTED]..."};
}

DashboardApp sample_app(Tab tab) {
  std::vector<scanner::Rule> rules;
  for (int i = 0; i < 48; ++i) {
    rules.push_back({"Rule_Number_" + std::to_string(i), "x", static_cast<Action>(1 + i % 4),
                     static_cast<std::uint8_t>(50 + i)});
  }
  DashboardApp app;
  app.engine = std::move(*scanner::build_engine(rules));
  app.rules = app.engine->get_rules();
  for (std::size_t i = 0; i < MAX_LOG_EVENTS; ++i) app.log_events.push_back(event(i));
  app.current_tab = tab;
  return app;
}

long resident_kib() {
  std::ifstream status("/proc/self/status");
  std::string key;
  long value = 0;
  while (status >> key) {
    if (key == "VmRSS:") {
      status >> value;
      return value;
    }
  }
  return 0;
}

void BM_ViewBuild(benchmark::State& state) {
  const DashboardApp app = sample_app(static_cast<Tab>(state.range(0)));
  for (auto _ : state) benchmark::DoNotOptimize(view(app));
}
BENCHMARK(BM_ViewBuild)->ArgName("tab")->Arg(1)->Arg(2)->Unit(benchmark::kMicrosecond);

// A window with the renderer, drawing frames on request.
class Stage {
 public:
  Stage() {
    window_.resize(1024, 768);
    renderer_ = std::make_unique<qt::QuickRenderer>(engine_, *window_.contentItem(), Qt::white,
                                                    [](Message) {});
    QObject::connect(
        &window_, &QQuickWindow::frameSwapped, &window_, [this] { ++frames_; },
        Qt::DirectConnection);
    window_.show();
    while (!window_.isExposed()) QCoreApplication::processEvents();
  }
  ~Stage() {
    renderer_.reset();
    window_.close();
  }

  void render(Element tree) { renderer_->render(std::move(tree)); }

  // Waits until a frame with everything rendered so far has been swapped.
  void draw_frame() {
    const int seen = frames_.load();
    window_.requestUpdate();
    while (frames_.load() == seen) {
      QCoreApplication::processEvents(QEventLoop::AllEvents);
      if (frames_.load() == seen) QThread::usleep(50);
    }
  }

 private:
  QQmlEngine engine_;
  QQuickWindow window_;
  std::unique_ptr<qt::QuickRenderer> renderer_;
  std::atomic<int> frames_{0};
};

// One more incident while the page is shown: update, view, reconcile, layout, frame.
void BM_RebuildAndFrame(benchmark::State& state) {
  Stage stage;
  DashboardApp app = sample_app(static_cast<Tab>(state.range(0)));
  stage.render(view(app));
  stage.draw_frame();
  std::size_t next = MAX_LOG_EVENTS;
  for (auto _ : state) {
    update(app, EventReceived{event(next++)});
    stage.render(view(app));
    stage.draw_frame();
  }
  state.counters["rss_MiB"] = static_cast<double>(resident_kib()) / 1024.0;
}
BENCHMARK(BM_RebuildAndFrame)->ArgName("tab")->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

// The same without waiting for the frame: what the main thread spends per rebuild.
void BM_RebuildOnly(benchmark::State& state) {
  Stage stage;
  DashboardApp app = sample_app(static_cast<Tab>(state.range(0)));
  stage.render(view(app));
  stage.draw_frame();
  std::size_t next = MAX_LOG_EVENTS;
  for (auto _ : state) {
    update(app, EventReceived{event(next++)});
    stage.render(view(app));
  }
}
BENCHMARK(BM_RebuildOnly)->ArgName("tab")->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

// Opening a page from another one: every item of the page is made anew.
void BM_OpenPage(benchmark::State& state) {
  Stage stage;
  DashboardApp app = sample_app(Tab::Dashboard);
  const Tab target = static_cast<Tab>(state.range(0));
  for (auto _ : state) {
    state.PauseTiming();
    app.current_tab = Tab::Dashboard;
    stage.render(view(app));
    stage.draw_frame();
    state.ResumeTiming();
    app.current_tab = target;
    stage.render(view(app));
    stage.draw_frame();
  }
}
BENCHMARK(BM_OpenPage)->ArgName("tab")->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace qm::gui

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  const char* display = std::getenv("DISPLAY");
  if (display == nullptr || display[0] == '\0') ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
  QGuiApplication application(argc, argv);
  qm::gui::qt::choose_graphics_backend();
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
