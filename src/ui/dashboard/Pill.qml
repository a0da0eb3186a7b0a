import QtQuick
import QtQuick.Controls
import Corvane

// A capsule label in a meaning colour: a pale fill, a stronger outline, an optional icon before the text.
Item {
    id: pill
    property string text
    property color color: Theme.onSurfaceVariant
    property string icon: ""
    property string tooltip: ""

    // The colour as ink for the capsule as it shows on a card: darkened in the light scheme.
    readonly property color ink: Theme.ink(pill.color, Qt.tint(Theme.surfaceContainer, capsule.color))

    implicitWidth: row.implicitWidth + 20
    implicitHeight: row.implicitHeight + 8

    Rectangle {
        id: capsule
        objectName: "pillCapsule"
        anchors.fill: parent
        radius: 20
        color: Qt.rgba(pill.color.r, pill.color.g, pill.color.b, 0.15)
        border.width: 1
        border.color: Qt.rgba(pill.color.r, pill.color.g, pill.color.b, 0.5)
    }

    Row {
        id: row
        anchors.centerIn: parent
        spacing: 4
        Icon {
            objectName: "pillIcon"
            visible: pill.icon !== ""
            name: pill.icon
            size: 15
            color: pill.ink
            anchors.verticalCenter: parent.verticalCenter
        }
        Text {
            objectName: "pillText"
            text: pill.text
            textFormat: Text.PlainText
            font.pixelSize: 12
            font.bold: true
            color: pill.ink
            anchors.verticalCenter: parent.verticalCenter
        }
    }
    HoverHandler { id: hover }
    ToolTip.visible: hover.hovered && pill.tooltip !== ""
    ToolTip.text: pill.tooltip
}
