import QtQuick
import Corvane

// The coloured pill that names a task or stop status: the label in `color` over the same colour
// at 18 % opacity.
Item {
    id: chip
    property string label
    property color color: Theme.grey

    implicitWidth: text.implicitWidth + 20
    implicitHeight: text.implicitHeight + 8

    Rectangle {
        anchors.fill: parent
        radius: 20
        color: Qt.rgba(chip.color.r, chip.color.g, chip.color.b, 0.18)
    }
    Text {
        id: text
        anchors.centerIn: parent
        text: chip.label
        color: chip.color
        font.family: Theme.fontFamily
        font.pointSize: 12
        font.weight: 600
        textFormat: Text.PlainText
    }
}
