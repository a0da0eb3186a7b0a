import QtQuick
import QtQuick.Controls
import Corvane

// A white round map button of 56 with a dark icon, an optional tooltip (hover or long press) and
// an optional count badge.
AbstractButton {
    id: root
    property string iconName: ""
    property string tooltip: ""
    property int badge: 0
    property color badgeColor: "#EF6C00"
    property bool held: false

    implicitWidth: 56
    implicitHeight: 56
    hoverEnabled: true
    ToolTip.visible: tooltip !== "" && (hovered || held)
    ToolTip.text: tooltip
    onPressAndHold: held = true
    onReleased: held = false
    onCanceled: held = false

    background: Item {
        Rectangle { // shadow of elevation
            y: 2
            width: parent.width
            height: parent.height
            radius: width / 2
            color: Qt.rgba(0, 0, 0, 0.22)
        }
        Rectangle {
            anchors.fill: parent
            radius: width / 2
            color: root.down ? "#EEEEEE" : "white"
        }
    }
    contentItem: Item {
        Icon {
            anchors.centerIn: parent
            name: root.iconName
            size: 30
            color: "#212121"
        }
    }
    Rectangle {
        visible: root.badge > 0
        anchors.right: parent.right
        anchors.top: parent.top
        width: Math.max(20, count.implicitWidth + 8)
        height: 20
        radius: 10
        color: root.badgeColor
        Text {
            id: count
            anchors.centerIn: parent
            text: String(root.badge)
            color: "black" // white on the orange badge is too faint
            font.family: Theme.fontFamily
            font.pixelSize: 12
            font.bold: true
            textFormat: Text.PlainText
        }
    }
}
