import QtQuick
import QtQuick.Layouts
import Corvane

// The state of the Bluetooth link in one centred line, with the time of the last poll.
Item {
    id: line
    property string icon
    property string text
    property color color: Theme.grey
    property string time: ""

    implicitHeight: row.implicitHeight
    implicitWidth: row.implicitWidth

    RowLayout {
        id: row
        anchors.horizontalCenter: parent.horizontalCenter
        width: Math.min(implicitWidth, line.width)
        spacing: 4
        Icon { name: line.icon; size: 15; color: line.color }
        Text {
            objectName: "linkText"
            Layout.fillWidth: true
            Layout.minimumWidth: 0
            text: line.text
            textFormat: Text.PlainText
            font.pixelSize: 12
            font.weight: Font.DemiBold
            elide: Text.ElideRight
            maximumLineCount: 1
            color: Theme.onSurfaceVariant
        }
        Text {
            objectName: "linkTime"
            visible: line.time !== ""
            text: line.time
            textFormat: Text.PlainText
            font.pixelSize: 12
            color: Theme.onSurfaceVariant
        }
    }
}
