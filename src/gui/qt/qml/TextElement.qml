import QtQuick

Text {
    objectName: "text"
    property real size: 16
    font.pixelSize: size
    // Every line is 1.3 times the text size high.
    lineHeightMode: Text.FixedHeight
    lineHeight: size * 1.3
    verticalAlignment: Text.AlignVCenter
    textFormat: Text.PlainText
}
