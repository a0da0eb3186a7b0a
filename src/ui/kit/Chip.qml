import QtQuick
import QtQuick.Controls
import Corvane

// A compact choice: a filter chip when checkable (a check mark while chosen), else an assist chip.
AbstractButton {
    id: chip
    property string iconName: ""
    // A chosen filter chip shows a check mark in place of its icon.
    property bool checkMark: true

    implicitHeight: 32
    implicitWidth: row.implicitWidth + 24
    hoverEnabled: true
    opacity: enabled ? 1 : 0.38

    background: Rectangle {
        radius: 8
        color: chip.checked ? Theme.secondaryContainer : "transparent"
        border.width: chip.checked ? 0 : 1
        border.color: Theme.outline
        Rectangle {
            anchors.fill: parent
            radius: parent.radius
            color: Theme.onSurface
            opacity: chip.pressed ? 0.12 : chip.hovered ? 0.08 : 0
        }
    }

    contentItem: Item {
        implicitWidth: row.implicitWidth
        implicitHeight: row.implicitHeight
        Row {
            id: row
            anchors.centerIn: parent
            spacing: 8
            Icon {
                readonly property bool marked: chip.checked && chip.checkMark
                visible: marked || chip.iconName !== ""
                name: marked ? "check" : chip.iconName
                size: 18
                color: chip.checked ? Theme.onSecondaryContainer : Theme.primary
                anchors.verticalCenter: parent.verticalCenter
            }
            Text {
                text: chip.text
                color: chip.checked ? Theme.onSecondaryContainer : Theme.onSurfaceVariant
                font.family: Theme.fontFamily
                font.pixelSize: 14
                font.weight: Font.Medium
                textFormat: Text.PlainText
                anchors.verticalCenter: parent.verticalCenter
            }
        }
    }
}
