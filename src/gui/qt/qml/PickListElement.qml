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
    // Plain options: the style's menu items carry check and arrow images.
    delegate: ItemDelegate {
        required property int index
        required property string modelData
        width: ListView.view.width
        text: modelData
        font: picker.font
        highlighted: picker.highlightedIndex === index
    }
    // The style's arrow image keeps a texture per list that Qt 6.4 never frees; a glyph
    // draws the same arrow.
    indicator: Text {
        x: picker.width - width - picker.padding
        y: picker.topPadding + (picker.availableHeight - height) / 2
        width: 20
        text: "\u25BE"
        font.pixelSize: picker.font.pixelSize
        color: picker.palette.buttonText
        horizontalAlignment: Text.AlignHCenter
    }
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
