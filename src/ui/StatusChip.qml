import QtQuick
import Corvane

// The coloured pill that names a task or stop status: the label in `color` over the same colour
// at 18 % opacity; the label is lightened on the dark scheme and darkened on the light one, so
// that it stays readable on its pill.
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
        color: Theme.dark ? Qt.tint(chip.color, "#66FFFFFF") : Qt.darker(chip.color, 1.9)
        font.family: Theme.fontFamily
        font.pointSize: 12
        font.weight: 600
        textFormat: Text.PlainText
    }
}
