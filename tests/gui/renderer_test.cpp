// The dashboard drawn by Qt Quick on a real X server, driven by real pointer clicks.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QGuiApplication>
#include <QImage>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSGRendererInterface>
#include <QThread>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "gui/qt/dashboard_window.h"
#include "gui/qt/graphics_backend.h"
#include "gui/qt/quick_renderer.h"
#include "platform/login_items.h"

namespace qm::gui::qt {
namespace {

using scanner::Action;
using scanner::Rule;

// Runs the event loop until `done` holds; false when it did not within 10 seconds.
bool process_until(const std::function<bool()>& done) {
  const QDeadlineTimer deadline(10'000);
  while (!done()) {
    if (deadline.hasExpired()) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    QThread::msleep(5);
  }
  return true;
}

void collect(QQuickItem* item, const std::function<bool(QQuickItem*)>& match,
             std::vector<QQuickItem*>& out) {
  if (match(item)) out.push_back(item);
  for (QQuickItem* child : item->childItems()) collect(child, match, out);
}

std::vector<QQuickItem*> items_named(QQuickItem* root, const char* object_name) {
  std::vector<QQuickItem*> out;
  collect(
      root, [&](QQuickItem* i) { return i->objectName() == QLatin1String(object_name); }, out);
  return out;
}

bool shows_text(QQuickItem* item, const QString& text) {
  std::vector<QQuickItem*> texts;
  collect(
      item, [&](QQuickItem* i) { return i->property("text").toString() == text; }, texts);
  return !texts.empty();
}

// The button or control whose own text or inner text is `text`.
QQuickItem* control_showing(QQuickItem* root, const char* kind, const QString& text) {
  for (QQuickItem* item : items_named(root, kind)) {
    if (shows_text(item, text)) return item;
  }
  return nullptr;
}

QRectF scene_rect(QQuickItem& item) {
  return item.mapRectToScene(QRectF(0, 0, item.width(), item.height()));
}

// Moves the X pointer to the middle of `item` and clicks the first button.
void click(QQuickWindow& window, QQuickItem& item) {
  const QPointF centre = item.mapToScene(QPointF(item.width() / 2, item.height() / 2));
  const QPoint global = window.mapToGlobal(centre.toPoint());
  // Bounded: an X client that waits on the server must not hang the test.
  const std::string command = "timeout -k 2 10 xdotool mousemove " + std::to_string(global.x()) +
                              " " + std::to_string(global.y()) + " click 1";
  ASSERT_EQ(std::system(command.c_str()), 0);
}

// Handles the events at hand and draws the window once, so what follows sees the result.
void settle(QQuickWindow& window) {
  QCoreApplication::processEvents(QEventLoop::AllEvents);
  (void)window.grabWindow();
  QCoreApplication::processEvents(QEventLoop::AllEvents);
}

void save_screenshot(QQuickWindow& window, const std::string& name) {
  const std::filesystem::path dir = QM_ARTIFACTS_DIR;
  std::filesystem::create_directories(dir);
  const QImage image = window.grabWindow();
  ASSERT_FALSE(image.isNull());
  EXPECT_EQ(image.width(), DashboardWindow::kWidth);
  const bool software = window.rendererInterface()->graphicsApi() == QSGRendererInterface::Software;
  const std::string file = (software ? "software-" : "") + name;
  EXPECT_TRUE(image.save(QString::fromStdString((dir / file).native())));
}

DashboardApp sample_app() {
  std::vector<Rule> rules;
  for (int i = 0; i < 48; ++i) {
    rules.push_back(Rule{"Sample_Rule_" + std::to_string(i), "x",
                         i % 3 == 0 ? Action::Block : Action::Warn,
                         static_cast<std::uint8_t>(i == 0 ? 95 : 40 + i)});
  }
  rules[2].action = Action::PasteWithMatch;
  DashboardApp app;
  app.engine = std::move(*scanner::build_engine(rules));
  app.rules = app.engine->get_rules();
  app.login_items = platform::make_login_item_service();
  const std::vector<std::string> actions = {"BLOCKED", "WARNED", "REDACTED", "FORMATTED"};
  for (int i = 0; i < 12; ++i) {
    app.log_events.push_back(storage::LogEvent{
        "14:0" + std::to_string(i % 10) + ":1" + std::to_string(i % 10), "Credit_Card_Global",
        actions[static_cast<std::size_t>(i) % actions.size()], "card 4111 [Credit_REDACTED]..."});
  }
  app.total_scans = 12345;
  app.threats_blocked = 3;
  return app;
}

// Shows the three pages, saves a screenshot of each and clicks a navigation button, a
// checkbox and a pick-list option, checking the messages they send.
void drive_dashboard() {
  // The wait for a first frame is longer than the test, however slow the machine: the
  // subscription, which starts the monitor, is asked for only once a frame is out.
  DashboardWindow dashboard(sample_app(), std::chrono::hours{1});
  QQuickWindow& window = dashboard.window();
  window.setPosition(0, 0);
  std::atomic<int> frames = 0;
  QObject::connect(
      &window, &QQuickWindow::frameSwapped, &window, [&] { ++frames; }, Qt::DirectConnection);
  std::vector<int> frames_at_subscription;
  dashboard.on_subscription(
      [&](const DashboardApp&) { frames_at_subscription.push_back(frames.load()); });
  dashboard.start();
  EXPECT_TRUE(frames_at_subscription.empty());
  ASSERT_TRUE(process_until([&] { return !frames_at_subscription.empty(); }));
  EXPECT_GE(frames_at_subscription.front(), 1);
  ASSERT_TRUE(process_until([&] { return window.isExposed(); }));
  settle(window);
  EXPECT_EQ(window.title(), "Quillmark");
  QQuickItem* root = window.contentItem();
  const auto last_message = [&] {
    const auto& log = dashboard.loop().debug_log();
    return log.empty() ? std::string() : log.back();
  };

  QQuickItem* total = control_showing(root, "text", "12345");
  ASSERT_NE(total, nullptr);
  // Layout: the sidebar is 220 wide, the page frame pads by 30, a statistic card fills
  // what the 250-pixel status card and the 40-pixel space leave.
  const QRectF card = scene_rect(*total->parentItem()->parentItem());
  EXPECT_DOUBLE_EQ(card.left(), 220 + 30 + 250 + 40);
  EXPECT_DOUBLE_EQ(card.right(), DashboardWindow::kWidth - 30);
  EXPECT_DOUBLE_EQ(scene_rect(*total).topLeft().x(), card.left() + 20);
  save_screenshot(window, "dashboard.png");
  // The window's gradient runs from purple at the left to dark blue at the right.
  const QImage shot = window.grabWindow();
  EXPECT_GT(qBlue(shot.pixel(230, 700)), qBlue(shot.pixel(1015, 700)) + 10);

  QQuickItem* logs_button = control_showing(root, "button", "Activity Log");
  ASSERT_NE(logs_button, nullptr);
  click(window, *logs_button);
  ASSERT_TRUE(process_until([&] { return last_message() == "TabSelected(Logs)"; }));
  EXPECT_EQ(dashboard.loop().app().current_tab, Tab::Logs);
  EXPECT_EQ(items_named(root, "scrollable").size(), 1u);
  settle(window);
  save_screenshot(window, "logs.png");

  click(window, *control_showing(root, "button", "Settings"));
  ASSERT_TRUE(process_until([&] { return last_message() == "TabSelected(Settings)"; }));
  settle(window);

  QQuickItem* ai_box =
      control_showing(root, "checkbox", "🧠 Enable Sagelight Intent Analysis (Experimental)");
  ASSERT_NE(ai_box, nullptr);
  EXPECT_FALSE(ai_box->property("checked").toBool());
  click(window, *ai_box);
  ASSERT_TRUE(process_until([&] { return last_message() == "ToggleAI(true)"; }));
  EXPECT_TRUE(dashboard.loop().app().engine->ai_enabled.load());
  EXPECT_TRUE(ai_box->property("checked").toBool());

  const auto pickers = items_named(root, "picklist");
  ASSERT_EQ(pickers.size(), 48u);
  QQuickItem* picker = pickers[2];
  // The rule's name column takes two thirds of the row, the list sits at the right edge.
  QQuickItem* picker_box = picker->parentItem();
  QQuickItem* name_column = picker_box->parentItem()->childItems().at(0);
  EXPECT_NEAR(name_column->width(), 2 * picker_box->width(), 1.0);
  EXPECT_DOUBLE_EQ(picker->width(), 150);
  EXPECT_DOUBLE_EQ(scene_rect(*picker).right(), scene_rect(*picker_box).right());
  EXPECT_EQ(picker->property("displayText").toString(), "PasteWithMatch");
  EXPECT_EQ(picker->property("currentIndex").toInt(), -1);
  save_screenshot(window, "settings.png");
  click(window, *picker);
  auto* popup = picker->property("popup").value<QObject*>();
  ASSERT_NE(popup, nullptr);
  QQuickItem* warn_option = nullptr;
  ASSERT_TRUE(process_until([&] {
    auto* list = popup->property("contentItem").value<QQuickItem*>();
    if (!popup->property("opened").toBool() || list == nullptr) return false;
    QMetaObject::invokeMethod(list, "itemAtIndex", Q_RETURN_ARG(QQuickItem*, warn_option),
                              Q_ARG(int, 2));
    return warn_option != nullptr;
  }));
  settle(window);
  EXPECT_TRUE(shows_text(warn_option, "Warn"));
  click(window, *warn_option);
  ASSERT_TRUE(process_until([&] { return last_message() == "RuleChanged(2, Warn)"; }));
  EXPECT_EQ(dashboard.loop().app().rules[2].action, Action::Warn);
  EXPECT_EQ(dashboard.loop().app().engine->get_rules()[2].action, Action::Warn);
  ASSERT_TRUE(process_until([&] { return !popup->property("visible").toBool(); }));
  EXPECT_EQ(picker->property("displayText").toString(), "Warn");
  EXPECT_EQ(picker->property("currentIndex").toInt(), 2);

  EXPECT_EQ(std::vector<std::string>(dashboard.loop().debug_log().begin(),
                                     dashboard.loop().debug_log().end()),
            (std::vector<std::string>{"TabSelected(Logs)", "TabSelected(Settings)",
                                      "ToggleAI(true)", "RuleChanged(2, Warn)"}));
}

// A text from data is plain text with every character kept, whatever it holds; a fixed
// label draws an emoji that asks for emoji presentation from the colour emoji font.
void check_text_formats() {
  constexpr int kPlainText = 0;
  constexpr int kRichText = 1;
  const std::string data = "a  b\n<i>x</i> &amp; \xE2\x9A\x99\xEF\xB8\x8F <\xEF\xB8\x8F";
  const std::string label = "\xE2\x9A\x99\xEF\xB8\x8F <\xEF\xB8\x8F&";
  QQmlEngine engine;
  QQuickWindow window;
  window.resize(400, 300);
  QuickRenderer renderer(engine, *window.contentItem(), Qt::white, [](Message) {});
  Column column;
  column.children.push_back({Text{data, 12, std::nullopt}});
  column.children.push_back({Text{label, 12, std::nullopt, true}});
  column.children.push_back({Text{"plain label", 12, std::nullopt, true}});
  renderer.render({std::move(column)});
  const auto texts = items_named(window.contentItem(), "text");
  ASSERT_EQ(texts.size(), 3u);

  EXPECT_EQ(texts[0]->property("textFormat").toInt(), kPlainText);
  EXPECT_EQ(texts[0]->property("text").toString(), QString::fromStdString(data));
  EXPECT_EQ(texts[0]->property("lineCount").toInt(), 2);

  const QString emoji_span = QStringLiteral("<span style=\"font-family:'Noto Color Emoji'\">");
  EXPECT_EQ(texts[1]->property("textFormat").toInt(), kRichText);
  EXPECT_EQ(texts[1]->property("text").toString(),
            emoji_span + QString::fromUtf8("\xE2\x9A\x99\xEF\xB8\x8F</span> ") + emoji_span +
                QString::fromUtf8("&lt;\xEF\xB8\x8F</span>&amp;"));
  EXPECT_EQ(texts[2]->property("textFormat").toInt(), kPlainText);
}

TEST(QuickRenderer, DrawsThePagesAndTurnsClicksIntoMessages) {
  int argc = 1;
  char name[] = "gui_renderer_test";
  char* argv[] = {name, nullptr};
  QGuiApplication application(argc, argv);
  choose_graphics_backend();
  drive_dashboard();
  check_text_formats();
  // The scene graph hands some of its resources back through deferred deletes.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

}  // namespace
}  // namespace qm::gui::qt
