import QtQuick

Rectangle {
    id: box
    objectName: "container"
    // [{position, color}] in order; empty for a plain colour.
    property var gradientStops: []
    property bool horizontalGradient: true
    property real borderWidth: 0
    property color borderColor: "transparent"

    color: "transparent"
    border.width: borderWidth
    border.color: borderColor
    gradient: gradientStops.length > 0 ? shade : null

    Gradient {
        id: shade
        orientation: box.horizontalGradient ? Gradient.Horizontal : Gradient.Vertical
    }
    Component {
        id: stopComponent
        GradientStop {}
    }

    onGradientStopsChanged: {
        const old = shade.stops;
        const stops = [];
        for (const stop of gradientStops)
            stops.push(stopComponent.createObject(shade, {position: stop.position, color: stop.color}));
        shade.stops = stops;
        for (let i = 0; i < old.length; ++i)
            old[i].destroy();
    }
}
