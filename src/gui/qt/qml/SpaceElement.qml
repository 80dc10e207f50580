import QtQuick

Item {
    objectName: "space"
}
