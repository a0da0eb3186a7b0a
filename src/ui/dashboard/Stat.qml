import QtQuick
import Corvane

// A small statistic chip: icon, value and label, sized to its content.
Rectangle {
    id: stat
    property string icon
    property string value
    property string label

    radius: 12
    color: Qt.rgba(Theme.surfaceContainerHighest.r, Theme.surfaceContainerHighest.g,
                   Theme.surfaceContainerHighest.b, 0.6)
    implicitWidth: row.implicitWidth + 20
    implicitHeight: row.implicitHeight + 12

    Row {
        id: row
        anchors.centerIn: parent
        spacing: 6
        Icon { name: stat.icon; size: 17; color: Theme.onSurfaceVariant; anchors.verticalCenter: parent.verticalCenter }
        Text {
            text: stat.value
            textFormat: Text.PlainText
            font.pixelSize: 15
            font.bold: true
            color: Theme.onSurface
            anchors.verticalCenter: parent.verticalCenter
        }
        Text {
            text: stat.label
            textFormat: Text.PlainText
            font.pixelSize: 12
            color: Theme.onSurfaceVariant
            anchors.verticalCenter: parent.verticalCenter
        }
    }
}
