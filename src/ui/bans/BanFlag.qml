import QtQuick
import Corvane
import Corvane.Bans

// A national flag in a rounded square: painted from the flag table, else the code's letters.
Item {
    id: flag
    property string code
    property real size: 34

    width: size
    height: size

    Rectangle {
        anchors.fill: parent
        radius: 0.28 * flag.size
        color: Theme.surfaceContainerHighest
    }
    FlagPainter {
        id: painter
        objectName: "flagPainter"
        anchors.fill: parent
        code: flag.code
        radius: 0.28 * flag.size
    }
    Text {
        objectName: "flagLetters"
        anchors.centerIn: parent
        visible: !painter.known
        text: flag.code
        textFormat: Text.PlainText
        color: Theme.onSurface
        font.family: Theme.fontFamily
        font.pixelSize: 0 * flag.size
        font.weight: Font.ExtraBold
    }
    Rectangle {
        anchors.fill: parent
        radius: 0.28 * flag.size
        color: "transparent"
        border.width: 0.8
        border.color: Qt.rgba(1, 1, 1, 0.24)
    }
}
