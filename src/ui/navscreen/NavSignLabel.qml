import QtQuick
import Corvane

// The white label under a road sign: bold text and, when `sub` is set, a smaller centred second
// line of at most two lines. At most 96 wide.
Item {
    id: root
    property string text
    property string sub

    implicitWidth: Math.min(96, Math.max(main.implicitWidth, subText.visible ? subText.implicitWidth : 0) + 12)
    implicitHeight: column.implicitHeight + 6

    Rectangle { // light shadow
        y: 1
        width: parent.width
        height: parent.height
        radius: 6
        color: Qt.rgba(0, 0, 0, 0.18)
    }
    Rectangle {
        anchors.fill: parent
        radius: 6
        color: "white"
    }
    Column {
        id: column
        x: 6
        y: 3
        width: root.width - 12
        Text {
            id: main
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            text: root.text
            color: "black"
            font.family: Theme.fontFamily
            font.pixelSize: 13
            font.bold: true
            elide: Text.ElideRight
            textFormat: Text.PlainText
        }
        Text {
            id: subText
            visible: root.sub !== ""
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            text: root.sub
            color: "black"
            font.family: Theme.fontFamily
            font.pixelSize: 10.5
            wrapMode: Text.WordWrap
            maximumLineCount: 2
            elide: Text.ElideRight
            textFormat: Text.PlainText
        }
    }
}
