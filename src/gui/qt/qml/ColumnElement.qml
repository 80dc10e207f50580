import QtQuick

// Items are placed by the renderer's layout.
Item {
    objectName: "column"
}
