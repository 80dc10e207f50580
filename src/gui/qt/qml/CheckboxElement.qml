import QtQuick
import QtQuick.Controls.Fusion

CheckBox {
    objectName: "checkbox"
    property int controlId: 0
    property QtObject bridge: null

    font.pixelSize: 16
    spacing: 10
    // The box shows the state it is given: a click only asks for the other state, and the
    // next view shows whatever the update decided.
    onToggled: {
        const wanted = checked;
        checked = !wanted;
        bridge.toggle(controlId, wanted);
    }
}
