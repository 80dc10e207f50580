import QtQuick
import QtQuick.Controls.Fusion

Button {
    objectName: "button"
    property int controlId: 0
    property QtObject bridge: null
    // The element inside the button is placed here by the renderer.
    property alias slot: content

    contentItem: Item {
        id: content
    }
    onClicked: bridge.press(controlId)
}
