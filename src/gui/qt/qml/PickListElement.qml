import QtQuick
import QtQuick.Controls.Fusion

ComboBox {
    id: picker
    objectName: "picklist"
    property int controlId: 0
    property QtObject bridge: null
    // The value shown, which need not be among the options (currentIndex is then -1).
    property string selectedLabel: ""

    font.pixelSize: 16
    // A plain text: the style's text field reports no size of its own while it is read-only.
    contentItem: Text {
        text: picker.displayText
        font: picker.font
        color: picker.palette.buttonText
        verticalAlignment: Text.AlignVCenter
        // The longest action name is wider than the list leaves for it: shrink, never cut.
        fontSizeMode: Text.HorizontalFit
        minimumPixelSize: 10
    }
    displayText: selectedLabel
    // The list shows the value it is given: a choice only asks for it, and the next view
    // shows whatever the update decided.
    onActivated: index => bridge.pick(controlId, index)
}
