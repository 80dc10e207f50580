#include "gui/qt/item_styling.h"

#include <QGuiApplication>
#include <QPalette>
#include <QQmlProperty>
#include <QString>
#include <array>
#include <cmath>
#include <utility>

#include "gui/qt/qt_values.h"

namespace qm::gui::qt {
namespace {

constexpr double kDefaultTextSize = 16;

// Qt's default font has monochrome glyphs for some emoji (the gear, for one); in the
// program's own labels a character asking for emoji presentation (U+FE0F after it) is drawn
// from the colour emoji font, which takes rich text. Texts from data stay plain: rich text
// would fold their runs of spaces and line breaks.
bool wants_emoji_font(const Text& text, const QString& content) {
  return text.fixed_label && content.contains(QChar(0xFE0F));
}

QString with_emoji_font(const QString& text) {
  QString html;
  for (qsizetype i = 0; i < text.size();) {
    const qsizetype length = text[i].isHighSurrogate() && i + 1 < text.size() ? 2 : 1;
    const QString character = text.mid(i, length).toHtmlEscaped();
    i += length;
    if (i < text.size() && text[i] == QChar(0xFE0F)) {
      html += QStringLiteral("<span style=\"font-family:'Noto Color Emoji'\">") + character +
              QChar(0xFE0F) + QStringLiteral("</span>");
      ++i;
    } else {
      html += character;
    }
  }
  return html;
}

QVariantList gradient_stops(const LinearGradient& gradient, bool reversed) {
  QVariantList stops;
  for (const GradientStop& stop : gradient.stops) {
    stops.append(QVariantMap{{"position", reversed ? 1.0 - stop.offset : stop.offset},
                             {"color", to_qcolor(stop.color)}});
  }
  return stops;
}

}  // namespace

void paint_container(QQuickItem& item, const Appearance& look) {
  QColor colour(Qt::transparent);
  QVariantList stops;
  bool horizontal = true;
  if (look.background) {
    if (const auto* plain = std::get_if<Color>(&*look.background)) {
      colour = to_qcolor(*plain);
    } else {
      const auto& gradient = std::get<LinearGradient>(*look.background);
      // Angle 0 points up and grows clockwise; Qt draws left to right or top to bottom,
      // so the nearest of those axes is taken and the stops turned round when needed.
      const double sine = std::sin(static_cast<double>(gradient.angle));
      const double cosine = std::cos(static_cast<double>(gradient.angle));
      horizontal = std::abs(sine) >= std::abs(cosine);
      stops = gradient_stops(gradient, horizontal ? sine < 0 : cosine > 0);
      // Qt skips drawing a rectangle whose colour is transparent, gradient or not.
      if (!gradient.stops.empty()) colour = to_qcolor(gradient.stops.front().color);
    }
  }
  set_if_changed(item, "color", colour);
  set_if_changed(item, "horizontalGradient", horizontal);
  set_if_changed(item, "gradientStops", stops);
  set_if_changed(item, "borderWidth", static_cast<double>(look.border_width));
  set_if_changed(item, "borderColor", to_qcolor(look.border_color));
  set_if_changed(item, "radius", static_cast<double>(look.radius));
}

void show_text(QQuickItem& item, const Text& text, const QColor& inherited) {
  const QString content = QString::fromStdString(text.content);
  const bool emoji = wants_emoji_font(text, content);
  set_if_changed(item, "textFormat", emoji ? 1 /* RichText */ : 0 /* PlainText */);
  set_if_changed(item, "text", emoji ? with_emoji_font(content) : content);
  set_if_changed(item, "size", text.size ? static_cast<double>(*text.size) : kDefaultTextSize);
  set_if_changed(item, "color", text.color ? to_qcolor(*text.color) : inherited);
}

// Controls get the application's palette role by role: a window made without Qt Quick
// Controls' own application window does not hand it down to them.
void give_palette(QQuickItem& control) {
  static constexpr std::array<std::pair<const char*, QPalette::ColorRole>, 17> kRoles = {{
      {"palette.window", QPalette::Window},
      {"palette.windowText", QPalette::WindowText},
      {"palette.base", QPalette::Base},
      {"palette.alternateBase", QPalette::AlternateBase},
      {"palette.text", QPalette::Text},
      {"palette.placeholderText", QPalette::PlaceholderText},
      {"palette.button", QPalette::Button},
      {"palette.buttonText", QPalette::ButtonText},
      {"palette.brightText", QPalette::BrightText},
      {"palette.highlight", QPalette::Highlight},
      {"palette.highlightedText", QPalette::HighlightedText},
      {"palette.light", QPalette::Light},
      {"palette.midlight", QPalette::Midlight},
      {"palette.mid", QPalette::Mid},
      {"palette.dark", QPalette::Dark},
      {"palette.shadow", QPalette::Shadow},
      {"palette.toolTipBase", QPalette::ToolTipBase},
  }};
  const QPalette palette = QGuiApplication::palette();
  for (const auto& [name, role] : kRoles) {
    QQmlProperty(&control, QString::fromLatin1(name)).write(palette.color(role));
  }
}

}  // namespace qm::gui::qt
