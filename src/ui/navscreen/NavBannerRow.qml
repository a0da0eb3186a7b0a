import QtQuick
import QtQuick.Layouts
import Corvane

// One row of the traffic pill: round icons on their colours, then the title and the subtitle.
RowLayout {
    id: root
    property var icons: []
    property string title: ""
    property string subtitle: ""
    spacing: 10

    Row {
        spacing: 3
        Layout.alignment: Qt.AlignVCenter
        Repeater {
            model: root.icons
            Rectangle {
                required property var modelData
                width: 30
                height: 30
                radius: 15
                color: modelData.background
                Icon {
                    anchors.centerIn: parent
                    name: modelData.icon
                    size: 18
                    color: modelData.glyph
                }
            }
        }
    }
    ColumnLayout {
        Layout.fillWidth: true
        spacing: 1
        Text {
            Layout.fillWidth: true
            text: root.title
            color: "black"
            font.family: Theme.fontFamily
            font.pixelSize: 15
            font.weight: Font.ExtraBold
            wrapMode: Text.WordWrap
            maximumLineCount: 2
            elide: Text.ElideRight
            textFormat: Text.PlainText
        }
        Text {
            Layout.fillWidth: true
            visible: root.subtitle !== ""
            text: root.subtitle
            color: "#424242"
            font.family: Theme.fontFamily
            font.pixelSize: 12
            maximumLineCount: 1
            elide: Text.ElideRight
            textFormat: Text.PlainText
        }
    }
}
