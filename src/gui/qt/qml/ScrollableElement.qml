import QtQuick
import QtQuick.Controls.Fusion

Flickable {
    objectName: "scrollable"
    // The element inside the scroll area is placed here by the renderer.
    property alias slot: content

    clip: true
    contentWidth: width
    boundsBehavior: Flickable.StopAtBounds
    ScrollBar.vertical: ScrollBar {}

    Item {
        id: content
    }
}
