#include "gui/qt/quick_renderer.h"

#include <QGuiApplication>
#include <QPalette>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQmlProperty>
#include <QQuickItem>
#include <QString>
#include <QVariant>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <numbers>
#include <unordered_map>
#include <vector>

#include "gui/qt/control_bridge.h"
#include "gui/qt/layout_limits.h"

namespace qm::gui::qt {
namespace {

using ElementNode = decltype(Element::node);

// The element kinds in the order of the Element variant.
enum class Kind : std::size_t {
  Column,
  Row,
  Container,
  Text,
  Space,
  Button,
  Checkbox,
  PickList,
  Scrollable
};
// One QML component per kind that draws something; columns, rows and spaces only take
// room, so they are bare items (much cheaper to make than a component instance).
constexpr std::array<const char*, 9> kComponentUrls = {nullptr,
                                                       nullptr,
                                                       "qrc:/quillmark/ContainerElement.qml",
                                                       "qrc:/quillmark/TextElement.qml",
                                                       nullptr,
                                                       "qrc:/quillmark/ButtonElement.qml",
                                                       "qrc:/quillmark/CheckboxElement.qml",
                                                       "qrc:/quillmark/PickListElement.qml",
                                                       "qrc:/quillmark/ScrollableElement.qml"};
constexpr std::array<const char*, 9> kBareItemNames = {"column", "row",   nullptr, nullptr, "space",
                                                       nullptr,  nullptr, nullptr, nullptr};
static_assert(std::variant_size_v<ElementNode> == kComponentUrls.size());

// FNV-1a over what an element shows: a list whose entries moved (a new one at the top)
// finds each entry's items again instead of rewriting all of them.
class Fingerprint {
 public:
  void add(std::string_view bytes) {
    for (const char c : bytes) {
      hash_ ^= static_cast<unsigned char>(c);
      hash_ *= 1099511628211u;
    }
    add_number(bytes.size());
  }
  void add_number(std::uint64_t n) {
    for (int i = 0; i < 8; ++i) {
      hash_ ^= (n >> (8 * i)) & 0xFFu;
      hash_ *= 1099511628211u;
    }
  }
  void add_element(const Element& element) {
    add_number(element.node.index());
    std::visit(
        [&](const auto& e) {
          using T = std::decay_t<decltype(e)>;
          if constexpr (std::is_same_v<T, Column> || std::is_same_v<T, Row>) {
            for (const Element& child : e.children) add_element(child);
          } else if constexpr (std::is_same_v<T, Container> || std::is_same_v<T, Button> ||
                               std::is_same_v<T, Scrollable>) {
            if (e.content) add_element(*e.content);
          } else if constexpr (std::is_same_v<T, Text>) {
            add(e.content);
          } else if constexpr (std::is_same_v<T, Checkbox>) {
            add(e.label);
            add_number(e.checked ? 1 : 0);
          } else if constexpr (std::is_same_v<T, PickList>) {
            add_number(e.selected ? static_cast<std::uint64_t>(*e.selected) + 1 : 0);
          }
        },
        element.node);
  }
  std::uint64_t value() const { return hash_; }

 private:
  std::uint64_t hash_ = 14695981039346656037u;
};

std::uint64_t fingerprint(const Element& element) {
  Fingerprint print;
  print.add_element(element);
  return print.value();
}

constexpr double kDefaultTextSize = 16;

Kind kind_of(const Element& element) { return static_cast<Kind>(element.node.index()); }

QColor to_qcolor(Color c) { return QColor::fromRgbF(c.r, c.g, c.b, c.a); }

void set_if_changed(QObject& object, const char* name, const QVariant& value) {
  if (object.property(name) != value) object.setProperty(name, value);
}

// Qt's default font has monochrome glyphs for some emoji (the gear, for one); a character
// asking for emoji presentation (U+FE0F after it) is drawn from the colour emoji font.
bool wants_emoji_font(const QString& text) { return text.contains(QChar(0xFE0F)); }

QString with_emoji_font(const QString& text) {
  QString html;
  for (qsizetype i = 0; i < text.size();) {
    const qsizetype length = text[i].isHighSurrogate() && i + 1 < text.size() ? 2 : 1;
    const QString character = text.mid(i, length);
    i += length;
    if (i < text.size() && text[i] == QChar(0xFE0F)) {
      html += QStringLiteral("<span style=\"font-family:'Noto Color Emoji'\">") + character +
              QChar(0xFE0F) + QStringLiteral("</span>");
      ++i;
    } else {
      html += character.toHtmlEscaped();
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

struct QuickRenderer::Impl {
  struct Node {
    Kind kind;
    QQuickItem* item = nullptr;  // owned: deleted by discard()
    QQuickItem* slot = nullptr;  // where the children's items go
    bool slot_inside_padding = false;
    std::vector<std::unique_ptr<Node>> children;
    Length width;  // after enclosing the children
    Length height;
    double padding = 0;
    double spacing = 0;
    Align align_x = Align::Start;
    Align align_y = Align::Start;
    int control_id = 0;
    std::optional<Message> on_press;
    std::function<Message(bool)> on_toggle;
    std::function<Message(scanner::Action)> on_select;
    std::vector<scanner::Action> options;
    std::optional<Appearance> painted;  // what the container's item shows now
    std::uint64_t fingerprint = 0;      // of the element it shows, when in a list
  };

  QQmlEngine& engine;
  QQuickItem& root;
  QColor text_colour;
  MessageSink sink;
  std::vector<std::unique_ptr<QQmlComponent>> components;
  ControlBridge bridge;
  std::unordered_map<int, Node*> controls;
  int next_control_id = 1;
  std::unique_ptr<Node> tree;
  bool relayout_pending = false;

  Impl(QQmlEngine& qml_engine, QQuickItem& root_item, QColor text, MessageSink message_sink)
      : engine(qml_engine),
        root(root_item),
        text_colour(text),
        sink(std::move(message_sink)),
        bridge({[this](int id) { press(id); }, [this](int id, bool on) { toggle(id, on); },
                [this](int id, int index) { pick(id, index); }}) {
    for (const char* url : kComponentUrls) {
      if (url == nullptr) {
        components.push_back(nullptr);
        continue;
      }
      auto component = std::make_unique<QQmlComponent>(&engine, QUrl(QString::fromUtf8(url)),
                                                       QQmlComponent::PreferSynchronous);
      // The components are built into the program: one that does not load is a broken build.
      if (!component->isReady()) {
        std::fprintf(stderr, "%s\n", qPrintable(component->errorString()));
        std::abort();
      }
      components.push_back(std::move(component));
    }
  }

  ~Impl() {
    if (tree) discard(std::move(tree));
  }

  // --- input ------------------------------------------------------------------------------

  Node* control(int id) {
    const auto found = controls.find(id);
    return found == controls.end() ? nullptr : found->second;
  }
  void press(int id) {
    if (Node* node = control(id); node && node->on_press) sink(*node->on_press);
  }
  void toggle(int id, bool on) {
    if (Node* node = control(id); node && node->on_toggle) sink(node->on_toggle(on));
  }
  void pick(int id, int index) {
    Node* node = control(id);
    if (!node || !node->on_select || index < 0) return;
    const auto position = static_cast<std::size_t>(index);
    if (position < node->options.size()) sink(node->on_select(node->options[position]));
  }

  // --- items ------------------------------------------------------------------------------

  std::unique_ptr<Node> create(Kind kind, QQuickItem& parent) {
    auto node = std::make_unique<Node>();
    node->kind = kind;
    const auto index = static_cast<std::size_t>(kind);
    if (const char* bare_name = kBareItemNames[index]) {
      node->item = new QQuickItem;
      node->item->setObjectName(QLatin1String(bare_name));
    } else {
      node->item = qobject_cast<QQuickItem*>(components[index]->create(engine.rootContext()));
      if (node->item == nullptr) std::abort();  // every component's root is an Item
    }
    node->item->setParentItem(&parent);
    node->slot = node->item;
    if (kind == Kind::Button || kind == Kind::Scrollable) {
      node->slot = qvariant_cast<QQuickItem*>(node->item->property("slot"));
      node->slot_inside_padding = kind == Kind::Button;
    }
    if (kind == Kind::Text || kind == Kind::Checkbox || kind == Kind::PickList) {
      // Their own size comes from Qt (fonts, style), which may settle after creation.
      QObject::connect(node->item, &QQuickItem::implicitWidthChanged, &bridge,
                       [this] { schedule_relayout(); });
      QObject::connect(node->item, &QQuickItem::implicitHeightChanged, &bridge,
                       [this] { schedule_relayout(); });
    }
    if (kind == Kind::Button || kind == Kind::Checkbox || kind == Kind::PickList) {
      node->control_id = next_control_id++;
      controls.emplace(node->control_id, node.get());
      give_palette(*node->item);
      node->item->setProperty("controlId", node->control_id);
      node->item->setProperty("bridge", QVariant::fromValue<QObject*>(&bridge));
    }
    return node;
  }

  // Controls get the application's palette role by role: a window made without Qt Quick
  // Controls' own application window does not hand it down to them.
  static void give_palette(QQuickItem& control) {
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

  // Deletes the node's items, children first: an item does not own its child items.
  void discard(std::unique_ptr<Node> node) {
    if (node->control_id != 0) controls.erase(node->control_id);
    for (auto& child : node->children) discard(std::move(child));
    node->item->setParentItem(nullptr);
    delete node->item;
  }

  // Makes `slot` show `element`, keeping its item when the kind is the same.
  void sync(std::unique_ptr<Node>& slot, Element& element, QQuickItem& parent,
            const QColor& inherited) {
    if (!slot || slot->kind != kind_of(element)) {
      if (slot) discard(std::move(slot));
      slot = create(kind_of(element), parent);
    }
    apply(*slot, element, inherited);
  }

  // Each new child first takes the old child that showed the same thing, then any old
  // child left over, in order; the rest are discarded.
  void sync_children(Node& node, Children& children, const QColor& inherited) {
    std::vector<std::unique_ptr<Node>> old = std::move(node.children);
    node.children.clear();
    node.children.resize(children.size());
    std::unordered_multimap<std::uint64_t, std::size_t> old_by_print;
    for (std::size_t i = 0; i < old.size(); ++i) old_by_print.emplace(old[i]->fingerprint, i);
    std::vector<std::uint64_t> prints(children.size());
    for (std::size_t i = 0; i < children.size(); ++i) {
      prints[i] = fingerprint(children[i]);
      if (const auto match = old_by_print.find(prints[i]); match != old_by_print.end()) {
        node.children[i] = std::move(old[match->second]);
        old_by_print.erase(match);
      }
    }
    std::size_t next_old = 0;
    for (auto& child : node.children) {
      if (child) continue;
      while (next_old < old.size() && !old[next_old]) ++next_old;
      if (next_old < old.size()) child = std::move(old[next_old++]);
    }
    for (auto& unused : old) {
      if (unused) discard(std::move(unused));
    }
    for (std::size_t i = 0; i < children.size(); ++i) {
      sync(node.children[i], children[i], *node.slot, inherited);
      node.children[i]->fingerprint = prints[i];
    }
  }

  void sync_content(Node& node, std::unique_ptr<Element>& content, const QColor& inherited) {
    if (!content) {
      while (!node.children.empty()) {
        discard(std::move(node.children.back()));
        node.children.pop_back();
      }
      return;
    }
    node.children.resize(1);
    sync(node.children[0], *content, *node.slot, inherited);
  }

  Length enclosed_width(Node& node, Length declared) {
    for (const auto& child : node.children) declared = enclose(declared, child->width);
    return declared;
  }
  Length enclosed_height(Node& node, Length declared) {
    for (const auto& child : node.children) declared = enclose(declared, child->height);
    return declared;
  }

  void apply(Node& node, Element& element, const QColor& inherited) {
    QQuickItem& item = *node.item;
    std::visit(
        [&](auto& e) {
          using T = std::decay_t<decltype(e)>;
          if constexpr (std::is_same_v<T, Column> || std::is_same_v<T, Row>) {
            node.spacing = e.spacing;
            node.padding = e.padding;
            if constexpr (std::is_same_v<T, Column>) {
              node.align_x = e.align_x;
            } else {
              node.align_y = e.align_y;
            }
            sync_children(node, e.children, inherited);
            node.width = enclosed_width(node, e.width);
            node.height = enclosed_height(node, e.height);
          } else if constexpr (std::is_same_v<T, Container>) {
            node.padding = e.padding;
            node.align_x = e.align_x;
            node.align_y = e.align_y;
            const Appearance look = e.appearance.value_or(Appearance{});
            if (node.painted != look) {
              paint(item, look);
              node.painted = look;
            }
            sync_content(node, e.content,
                         look.text_color ? to_qcolor(*look.text_color) : inherited);
            node.width = enclosed_width(node, e.width);
            node.height = enclosed_height(node, e.height);
          } else if constexpr (std::is_same_v<T, Text>) {
            const QString content = QString::fromStdString(e.content);
            const bool emoji = wants_emoji_font(content);
            set_if_changed(item, "textFormat", emoji ? 1 /* RichText */ : 0 /* PlainText */);
            set_if_changed(item, "text", emoji ? with_emoji_font(content) : content);
            set_if_changed(item, "size", e.size ? static_cast<double>(*e.size) : kDefaultTextSize);
            set_if_changed(item, "color", e.color ? to_qcolor(*e.color) : inherited);
            node.width = Length::shrink();
            node.height = Length::shrink();
          } else if constexpr (std::is_same_v<T, Space>) {
            node.width = e.width;
            node.height = e.height;
          } else if constexpr (std::is_same_v<T, Button>) {
            node.padding = e.padding;
            node.on_press = e.on_press;
            set_if_changed(item, "padding", node.padding);
            // The content takes the button's own text colour.
            sync_content(node, e.content, QGuiApplication::palette().color(QPalette::ButtonText));
            node.width =
                e.width.kind == Length::Kind::Shrink ? enclosed_width(node, e.width) : e.width;
            node.height = Length::shrink();
          } else if constexpr (std::is_same_v<T, Checkbox>) {
            node.on_toggle = e.on_toggle;
            set_if_changed(item, "text", QString::fromStdString(e.label));
            set_if_changed(item, "checked", e.checked);
            node.width = Length::shrink();
            node.height = Length::shrink();
          } else if constexpr (std::is_same_v<T, PickList>) {
            node.on_select = e.on_select;
            node.options = e.options;
            node.padding = e.padding;
            QStringList labels;
            int selected = -1;
            for (std::size_t i = 0; i < e.options.size(); ++i) {
              labels.append(QString::fromStdString(scanner::action_label(e.options[i])));
              if (e.selected == e.options[i]) selected = static_cast<int>(i);
            }
            set_if_changed(item, "model", labels);
            set_if_changed(item, "currentIndex", selected);
            set_if_changed(item, "selectedLabel",
                           e.selected ? QString::fromStdString(scanner::action_label(*e.selected))
                                      : QString());
            set_if_changed(item, "padding", node.padding);
            node.width = e.width;
            node.height = Length::shrink();
          } else if constexpr (std::is_same_v<T, Scrollable>) {
            sync_content(node, e.content, inherited);
            node.width = enclosed_width(node, e.width);
            node.height = e.height;
          }
        },
        element.node);
  }

  static void paint(QQuickItem& item, const Appearance& look) {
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

  // --- layout -----------------------------------------------------------------------------

  QSizeF layout(Node& node, const Limits& limits) {
    QSizeF size;
    QQuickItem& item = *node.item;
    switch (node.kind) {
      case Kind::Column:
        size = flex(node, limits, false);
        break;
      case Kind::Row:
        size = flex(node, limits, true);
        break;
      case Kind::Container:
      case Kind::Button:
        size = boxed(node, limits);
        break;
      case Kind::Scrollable:
        size = scrolled(node, limits);
        break;
      case Kind::Space:
        size = {limits.resolve_width(node.width, 0), limits.resolve_height(node.height, 0)};
        break;
      case Kind::Text:
      case Kind::Checkbox:
      case Kind::PickList:
        size = {limits.resolve_width(node.width, item.implicitWidth()),
                limits.resolve_height(node.height, item.implicitHeight())};
        break;
    }
    item.setSize(size);
    return size;
  }

  QSizeF boxed(Node& node, const Limits& limits) {
    const Limits outer = limits.width(node.width).height(node.height);
    const double padding = node.padding;
    QSizeF content(0, 0);
    Node* child = node.children.empty() ? nullptr : node.children.front().get();
    if (child) content = layout(*child, outer.shrink(2 * padding, 2 * padding).loose());
    const QSizeF size(outer.resolve_width(node.width, content.width() + 2 * padding),
                      outer.resolve_height(node.height, content.height() + 2 * padding));
    if (child) {
      const double origin = node.slot_inside_padding ? 0 : padding;
      child->item->setPosition(
          {origin + aligned(node.align_x, size.width() - 2 * padding - content.width()),
           origin + aligned(node.align_y, size.height() - 2 * padding - content.height())});
    }
    return size;
  }

  QSizeF scrolled(Node& node, const Limits& limits) {
    const Limits outer = limits.width(node.width).height(node.height);
    QSizeF content(0, 0);
    if (!node.children.empty()) {
      content = layout(*node.children.front(), Limits{0, 0, outer.max_w, kUnbounded});
      node.children.front()->item->setPosition({0, 0});
    }
    node.slot->setSize(content);
    set_if_changed(*node.item, "contentHeight", content.height());
    return {outer.resolve_width(node.width, content.width()),
            outer.resolve_height(node.height, content.height())};
  }

  // Lays out a column (vertical) or row (horizontal): content-sized children first, then
  // the filling ones share what is left in proportion to their portions.
  QSizeF flex(Node& node, const Limits& limits, bool horizontal) {
    const auto main_of = [&](QSizeF s) { return horizontal ? s.width() : s.height(); };
    const auto cross_of = [&](QSizeF s) { return horizontal ? s.height() : s.width(); };
    const auto main_length = [&](const Node& n) { return horizontal ? n.width : n.height; };
    const auto cross_length = [&](const Node& n) { return horizontal ? n.height : n.width; };
    const auto limits_of = [&](double min_main, double min_cross, double max_main,
                               double max_cross) {
      return horizontal ? Limits{min_main, min_cross, max_main, max_cross}
                        : Limits{min_cross, min_main, max_cross, max_main};
    };

    const Limits outer = limits.width(node.width).height(node.height);
    const double padding = node.padding;
    const Limits inner = outer.shrink(2 * padding, 2 * padding);
    const std::size_t count = node.children.size();
    const double total_spacing = count > 1 ? node.spacing * static_cast<double>(count - 1) : 0;
    const double max_cross = horizontal ? inner.max_h : inner.max_w;
    double available = (horizontal ? inner.max_w : inner.max_h) - total_spacing;
    double cross =
        cross_length(node).kind == Length::Kind::Shrink || std::isinf(max_cross) ? 0 : max_cross;

    std::vector<QSizeF> sizes(count);
    double fill_sum = 0;
    for (std::size_t i = 0; i < count; ++i) {
      Node& child = *node.children[i];
      const double main_factor = fill_factor(main_length(child));
      if (main_factor != 0) {
        fill_sum += main_factor;
      } else if (fill_factor(cross_length(child)) == 0) {
        sizes[i] = layout(child, limits_of(0, 0, std::max(available, 0.0), max_cross));
        available -= main_of(sizes[i]);
        cross = std::max(cross, cross_of(sizes[i]));
      }
    }
    for (std::size_t i = 0; i < count; ++i) {
      Node& child = *node.children[i];
      if (fill_factor(main_length(child)) != 0 || fill_factor(cross_length(child)) == 0) continue;
      sizes[i] = layout(child, limits_of(0, 0, std::max(available, 0.0), cross));
      available -= main_of(sizes[i]);
      cross = std::max(cross, cross_of(sizes[i]));
    }
    const double remaining = std::max(available, 0.0);
    for (std::size_t i = 0; i < count; ++i) {
      Node& child = *node.children[i];
      const double main_factor = fill_factor(main_length(child));
      if (main_factor == 0) continue;
      const double share = remaining * main_factor / fill_sum;
      const double min_main = std::isinf(share) ? 0 : share;
      const double child_max_cross = fill_factor(cross_length(child)) == 0 ? max_cross : cross;
      sizes[i] = layout(child, limits_of(min_main, 0, share, child_max_cross));
      cross = std::max(cross, cross_of(sizes[i]));
    }

    const Align align = horizontal ? node.align_y : node.align_x;
    double main = padding;
    for (std::size_t i = 0; i < count; ++i) {
      const double offset = padding + aligned(align, cross - cross_of(sizes[i]));
      node.children[i]->item->setPosition(horizontal ? QPointF(main, offset)
                                                     : QPointF(offset, main));
      main += main_of(sizes[i]) + (i + 1 < count ? node.spacing : 0);
    }
    const double intrinsic_main = main + padding;
    const double intrinsic_cross = cross + 2 * padding;
    return {outer.resolve_width(node.width, horizontal ? intrinsic_main : intrinsic_cross),
            outer.resolve_height(node.height, horizontal ? intrinsic_cross : intrinsic_main)};
  }

  void schedule_relayout() {
    if (relayout_pending) return;
    relayout_pending = true;
    QMetaObject::invokeMethod(
        &bridge,
        [this] {
          relayout_pending = false;
          relayout();
        },
        Qt::QueuedConnection);
  }

  void relayout() {
    if (!tree) return;
    const double w = root.width();
    const double h = root.height();
    layout(*tree, Limits{0, 0, w, h});
    tree->item->setPosition({0, 0});
  }
};

QuickRenderer::QuickRenderer(QQmlEngine& engine, QQuickItem& root, QColor text_colour,
                             MessageSink sink)
    : impl_(std::make_unique<Impl>(engine, root, text_colour, std::move(sink))) {
  QObject::connect(&root, &QQuickItem::widthChanged, &impl_->bridge, [this] { relayout(); });
  QObject::connect(&root, &QQuickItem::heightChanged, &impl_->bridge, [this] { relayout(); });
}

QuickRenderer::~QuickRenderer() = default;

void QuickRenderer::render(Element tree) {
  impl_->sync(impl_->tree, tree, impl_->root, impl_->text_colour);
  impl_->relayout();
}

void QuickRenderer::relayout() { impl_->relayout(); }

}  // namespace qm::gui::qt
