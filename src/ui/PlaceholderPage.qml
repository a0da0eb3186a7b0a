import QtQuick
import Corvane

// Holds the place of a page that is not built yet: its icon and its title, and a line under them.
Rectangle {
    property string icon
    property string title
    property string line
    default property alias extra: column.data

    color: Theme.surface

    Column {
        id: column
        anchors.centerIn: parent
        width: Math.min(parent.width - 48, 480)
        spacing: 16
        Icon {
            anchors.horizontalCenter: parent.horizontalCenter
            name: icon
            size: 48
            color: Theme.primary
        }
        Text {
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            text: title
            color: Theme.onSurface
            font.pixelSize: Theme.headlineSmall
            wrapMode: Text.Wrap
            textFormat: Text.PlainText
        }
        Text {
            width: parent.width
            visible: line !== ""
            horizontalAlignment: Text.AlignHCenter
            text: line
            color: Theme.onSurfaceVariant
            font.pixelSize: Theme.bodyLarge
            wrapMode: Text.Wrap
            textFormat: Text.PlainText
        }
    }
}
