/*
 * Keeps a tree of RenderNodes mirroring the last rendered Element tree, reusing Qt Quick items
 * where the kind matches and list children by fingerprint. render syncs that tree, writing only
 * changed properties, then lays it out against the root's size. Root resizes and implicit size
 * changes of texts, checkboxes and pick lists lay it out again. Each control gets an id kept in a
 * map; the ControlBridge reports presses, toggles and picks by id, and these become Messages for
 * the sink.
 */
#include "gui/qt/quick_renderer.h"

#include <QGuiApplication>
#include <QPalette>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QString>
#include <QVariant>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <unordered_map>
#include <vector>

#include "gui/element_fingerprint.h"
#include "gui/qt/control_bridge.h"
#include "gui/qt/item_styling.h"
#include "gui/qt/qt_values.h"
#include "gui/qt/render_node.h"
#include "gui/qt/tree_layout.h"

namespace qm::gui::qt {
namespace {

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
// Both tables are indexed by ElementKind, and each kind has exactly one of a bare item name or a
// component URL; create relies on that.
constexpr std::array<const char*, 9> kBareItemNames = {"column", "row",   nullptr, nullptr, "space",
                                                       nullptr,  nullptr, nullptr, nullptr};

}  // namespace

struct QuickRenderer::Impl {
  QQmlEngine& engine;
  QQuickItem& root;
  QColor text_colour;
  MessageSink sink;
  std::vector<std::unique_ptr<QQmlComponent>> components;
  ControlBridge bridge;
  // Raw pointers into tree; discard erases an entry before the node goes, so a lookup never
  // returns a destroyed node.
  std::unordered_map<int, RenderNode*> controls;
  // Ids start at 1 because a control_id of 0 means the node is not a control.
  int next_control_id = 1;
  std::unique_ptr<RenderNode> tree;
  // Folds many implicit size changes within one event loop turn into a single queued relayout.
  bool relayout_pending = false;

  // The bridge's three callbacks route input by control id into press, toggle and pick.
  Impl(QQmlEngine& qml_engine, QQuickItem& root_item, QColor text, MessageSink message_sink)
      : engine(qml_engine),
        root(root_item),
        text_colour(text),
        sink(std::move(message_sink)),
        bridge({[this](int id) { press(id); }, [this](int id, bool on) { toggle(id, on); },
                [this](int id, int index) { pick(id, index); }}) {
    // Components are pushed in table order, so components[kind] lines up with kComponentUrls, null
    // where the kind is a bare item.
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
    // Goes through discard so every child item is deleted and every control id dropped.
    if (tree) discard(std::move(tree));
  }

  // --- input ------------------------------------------------------------------------------

  RenderNode* control(int id) {
    // An id with no live control gives null, and the input is then ignored.
    const auto found = controls.find(id);
    return found == controls.end() ? nullptr : found->second;
  }
  void press(int id) {
    if (RenderNode* node = control(id); node && node->on_press) sink(*node->on_press);
  }
  void toggle(int id, bool on) {
    if (RenderNode* node = control(id); node && node->on_toggle) sink(node->on_toggle(on));
  }
  void pick(int id, int index) {
    RenderNode* node = control(id);
    // Negative or out-of-range indices are ignored; the option comes from the list stored at the
    // last apply.
    if (!node || !node->on_select || index < 0) return;
    const auto position = static_cast<std::size_t>(index);
    if (position < node->options.size()) sink(node->on_select(node->options[position]));
  }

  // --- items ------------------------------------------------------------------------------

  std::unique_ptr<RenderNode> create(ElementKind kind, QQuickItem& parent) {
    auto node = std::make_unique<RenderNode>();
    node->kind = kind;
    const auto index = static_cast<std::size_t>(kind);
    // Bare kinds get a plain QQuickItem named after the kind; the others get an instance of their
    // component in the engine's root context.
    if (const char* bare_name = kBareItemNames[index]) {
      node->item = new QQuickItem;
      node->item->setObjectName(QLatin1String(bare_name));
    } else {
      node->item = qobject_cast<QQuickItem*>(components[index]->create(engine.rootContext()));
      if (node->item == nullptr) std::abort();  // every component's root is an Item
    }
    // The parent item only places it visually; ownership stays with the node, which is why discard
    // deletes the item itself.
    node->item->setParentItem(&parent);
    node->slot = node->item;
    if (kind == ElementKind::Button || kind == ElementKind::Scrollable) {
      // Buttons and scrollables expose an inner slot item for their content; only a button's slot
      // sits inside its padding.
      node->slot = qvariant_cast<QQuickItem*>(node->item->property("slot"));
      node->slot_inside_padding = kind == ElementKind::Button;
    }
    if (kind == ElementKind::Text || kind == ElementKind::Checkbox ||
        kind == ElementKind::PickList) {
      // Their own size comes from Qt (fonts, style), which may settle after creation.
      QObject::connect(node->item, &QQuickItem::implicitWidthChanged, &bridge,
                       [this] { schedule_relayout(); });
      // The bridge as context object ties these connections to the renderer's lifetime.
      QObject::connect(node->item, &QQuickItem::implicitHeightChanged, &bridge,
                       [this] { schedule_relayout(); });
    }
    if (kind == ElementKind::Button || kind == ElementKind::Checkbox ||
        kind == ElementKind::PickList) {
      // Only buttons, checkboxes and pick lists register; their QML reports input through the
      // bridge property with this controlId.
      node->control_id = next_control_id++;
      controls.emplace(node->control_id, node.get());
      give_palette(*node->item);
      node->item->setProperty("controlId", node->control_id);
      node->item->setProperty("bridge", QVariant::fromValue<QObject*>(&bridge));
    }
    return node;
  }

  // Deletes the node's items, children first: an item does not own its child items.
  void discard(std::unique_ptr<RenderNode> node) {
    // The id goes first, so late input for this control finds nothing.
    if (node->control_id != 0) controls.erase(node->control_id);
    for (auto& child : node->children) discard(std::move(child));
    // Unparented before deletion, so the parent item no longer lists it.
    node->item->setParentItem(nullptr);
    delete node->item;
  }

  // Makes `slot` show `element`, keeping its item when the kind is the same.
  void sync(std::unique_ptr<RenderNode>& slot, Element& element, QQuickItem& parent,
            const QColor& inherited) {
    // A change of kind replaces the item and loses its state; the same kind keeps it, and apply
    // writes only what differs.
    if (!slot || slot->kind != kind_of(element)) {
      if (slot) discard(std::move(slot));
      slot = create(kind_of(element), parent);
    }
    apply(*slot, element, inherited);
  }

  // Each new child first takes the old child that showed the same thing, then any old
  // child left over, in order; the rest are discarded.
  void sync_children(RenderNode& node, Children& children, const QColor& inherited) {
    // Example: old prints A, B, C and new prints B, D: B reuses old B, D takes old A as the first
    // one left, and old C is discarded. Equal prints are each matched to one old child.
    std::vector<std::unique_ptr<RenderNode>> old = std::move(node.children);
    node.children.clear();
    node.children.resize(children.size());
    std::unordered_multimap<std::uint64_t, std::size_t> old_by_print;
    for (std::size_t i = 0; i < old.size(); ++i) old_by_print.emplace(old[i]->fingerprint, i);
    std::vector<std::uint64_t> prints(children.size());
    for (std::size_t i = 0; i < children.size(); ++i) {
      prints[i] = element_fingerprint(children[i]);
      if (const auto match = old_by_print.find(prints[i]); match != old_by_print.end()) {
        node.children[i] = std::move(old[match->second]);
        old_by_print.erase(match);
      }
    }
    // Leftover old nodes are handed out in their original order, skipping those already matched.
    std::size_t next_old = 0;
    for (auto& child : node.children) {
      if (child) continue;
      while (next_old < old.size() && !old[next_old]) ++next_old;
      if (next_old < old.size()) child = std::move(old[next_old++]);
    }
    for (auto& unused : old) {
      if (unused) discard(std::move(unused));
    }
    // sync still replaces a reused node whose kind differs; the print is stored afterwards, so the
    // next render can match on it.
    for (std::size_t i = 0; i < children.size(); ++i) {
      sync(node.children[i], children[i], *node.slot, inherited);
      node.children[i]->fingerprint = prints[i];
    }
  }

  void sync_content(RenderNode& node, std::unique_ptr<Element>& content, const QColor& inherited) {
    // Without content, every child node is discarded; with content there is exactly one child.
    if (!content) {
      while (!node.children.empty()) {
        discard(std::move(node.children.back()));
        node.children.pop_back();
      }
      return;
    }
    // An existing child is kept for reuse, or a null entry is added for sync to fill.
    node.children.resize(1);
    sync(node.children[0], *content, *node.slot, inherited);
  }

  // Folds enclose over the children: a Shrink length takes the length of the first filling child
  // and then stays fixed.
  Length enclosed_width(RenderNode& node, Length declared) {
    for (const auto& child : node.children) declared = enclose(declared, child->width);
    return declared;
  }
  Length enclosed_height(RenderNode& node, Length declared) {
    for (const auto& child : node.children) declared = enclose(declared, child->height);
    return declared;
  }

  // Copies into the node what layout and input need and writes the item's properties; each branch
  // also sets the width and height that lay_out uses.
  void apply(RenderNode& node, Element& element, const QColor& inherited) {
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
            // Repaints only when the appearance differs from what the item shows; painted starts
            // empty, so the first apply always paints.
            const Appearance look = e.appearance.value_or(Appearance{});
            if (node.painted != look) {
              paint_container(item, look);
              node.painted = look;
            }
            // A container's own text colour, when given, replaces the inherited one for its
            // content.
            sync_content(node, e.content,
                         look.text_color ? to_qcolor(*look.text_color) : inherited);
            node.width = enclosed_width(node, e.width);
            node.height = enclosed_height(node, e.height);
          } else if constexpr (std::is_same_v<T, Text>) {
            show_text(item, e, inherited);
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
            // Only a Shrink button may take a child's filling length; any other width stays as
            // declared.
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
            // Stays -1 when nothing is selected or the selection is not among the options.
            int selected = -1;
            for (std::size_t i = 0; i < e.options.size(); ++i) {
              labels.append(QString::fromStdString(scanner::action_label(e.options[i])));
              if (e.selected == e.options[i]) selected = static_cast<int>(i);
            }
            set_if_changed(item, "model", labels);
            set_if_changed(item, "currentIndex", selected);
            // The label is written even when the selected action is not in the options and
            // currentIndex is -1.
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

  void schedule_relayout() {
    if (relayout_pending) return;
    relayout_pending = true;
    // Queued on the bridge, it runs once the current event is done; the flag is cleared before
    // laying out, so later changes schedule again.
    QMetaObject::invokeMethod(
        &bridge,
        [this] {
          relayout_pending = false;
          relayout();
        },
        Qt::QueuedConnection);
  }

  void relayout() {
    // Before the first render there is nothing to lay out.
    if (!tree) return;
    const double w = root.width();
    const double h = root.height();
    // The root's size bounds the tree from above; the minima are 0.
    lay_out(*tree, Limits{0, 0, w, h});
    tree->item->setPosition({0, 0});
  }
};

QuickRenderer::QuickRenderer(QQmlEngine& engine, QQuickItem& root, QColor text_colour,
                             MessageSink sink)
    : impl_(std::make_unique<Impl>(engine, root, text_colour, std::move(sink))) {
  // Root resizes lay out at once, without the queuing used for implicit size changes.
  QObject::connect(&root, &QQuickItem::widthChanged, &impl_->bridge, [this] { relayout(); });
  QObject::connect(&root, &QQuickItem::heightChanged, &impl_->bridge, [this] { relayout(); });
}

QuickRenderer::~QuickRenderer() = default;

// Syncs into the kept node tree with the root as parent and the renderer's text colour as the
// inherited one, then lays it out right away.
void QuickRenderer::render(Element tree) {
  impl_->sync(impl_->tree, tree, impl_->root, impl_->text_colour);
  impl_->relayout();
}

void QuickRenderer::relayout() { impl_->relayout(); }

}  // namespace qm::gui::qt
