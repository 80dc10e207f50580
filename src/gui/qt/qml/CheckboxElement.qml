import QtQuick
import QtQuick.Controls.Fusion

CheckBox {
    id: box
    objectName: "checkbox"
    property int controlId: 0
    property QtObject bridge: null

    font.pixelSize: 16
    spacing: 10
    // A 20-pixel box with a check glyph (the style's check image keeps a texture per box
    // that Qt 6.4 never frees).
    indicator: Rectangle {
        x: box.leftPadding
        y: box.topPadding + (box.availableHeight - height) / 2
        implicitWidth: 20
        implicitHeight: 20
        radius: 2
        color: box.checked ? box.palette.highlight : box.palette.base
        border.width: 1
        border.color: box.checked ? box.palette.highlight : box.palette.mid
        Text {
            anchors.centerIn: parent
            visible: box.checked
            text: "\u2713"
            font.pixelSize: 14
            color: box.palette.highlightedText
        }
    }
    contentItem: Text {
        leftPadding: box.indicator.width + box.spacing
        text: box.text
        font: box.font
        color: box.palette.windowText
        verticalAlignment: Text.AlignVCenter
    }
    // The box shows the state it is given: a click only asks for the other state, and the
    // next view shows whatever the update decided.
    onToggled: {
        const wanted = checked;
        checked = !wanted;
        bridge.toggle(controlId, wanted);
    }
}
