import QtQuick
import Corvane

// The current speed over the map: the figure and its unit on a white bubble. It never changes
// colour: the read-out gives no over-speed warning.
Item {
    id: root
    property string speed: "—"
    property string unit: ""

    implicitWidth: Math.max(figure.implicitWidth, unitText.implicitWidth) + 24
    implicitHeight: figure.implicitHeight + unitText.implicitHeight + 16

    Rectangle { // light shadow
        y: 2
        width: parent.width
        height: parent.height
        radius: 14
        color: Qt.rgba(0, 0, 0, 0.18)
    }
    Rectangle {
        anchors.fill: parent
        radius: 14
        color: "white"
    }
    Column {
        anchors.centerIn: parent
        Text {
            id: figure
            objectName: "speedFigure"
            anchors.horizontalCenter: parent.horizontalCenter
            text: root.speed
            color: "black"
            font.family: Theme.fontFamily
            font.pixelSize: 30
            font.bold: true
            textFormat: Text.PlainText
        }
        Text {
            id: unitText
            anchors.horizontalCenter: parent.horizontalCenter
            text: root.unit
            color: "black"
            font.family: Theme.fontFamily
            font.pixelSize: 11
            textFormat: Text.PlainText
        }
    }
}
