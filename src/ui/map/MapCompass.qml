import QtQuick
import QtQuick.Controls
import Corvane

// A round button over a map that shows where north is on the turned map; a tap runs `tapped` and,
// with `turnNorth`, turns the map back to north. Nothing is drawn while the compass is hidden.
Item {
    id: root
    property alias controller: compass.controller
    property alias alwaysShow: compass.alwaysShow
    property alias turnNorth: compass.turnNorth
    property real size: 52
    readonly property alias model: compass
    readonly property bool shown: compass.shown
    signal tapped()
    // The compass appeared or vanished (told after the frame).
    signal shownReported(bool shown)

    implicitWidth: shown ? size : 0
    implicitHeight: shown ? size : 0
    width: implicitWidth
    height: implicitHeight

    MapCompassModel {
        id: compass
        onTapped: root.tapped()
        onShownReported: shown => root.shownReported(shown)
    }

    Rectangle { // shadow of elevation
        visible: root.shown
        x: 0
        y: 2
        width: root.size
        height: root.size
        radius: root.size / 2
        color: Qt.rgba(0, 0, 0, 0.22)
    }
    AbstractButton {
        objectName: "compass"
        visible: root.shown
        width: root.size
        height: root.size
        hoverEnabled: true
        property bool held: false
        ToolTip.visible: hovered || held
        ToolTip.text: Lang.tr("Север нагоре")
        onPressAndHold: held = true
        onReleased: held = false
        background: Rectangle { radius: root.size / 2; color: "white" }
        contentItem: CompassNeedle {
            width: root.size
            height: root.size
            rotation: compass.rotation
        }
        onClicked: compass.tap()
    }
}
