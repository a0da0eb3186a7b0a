import QtQuick
import Corvane
import Corvane.Parking

// The square icon of a road stop: its kind's colour and white symbol, and, on all but a fuel
// station, the occupancy dot at the top right and a fuel mark at the bottom right where it sells
// fuel. The marks overhang the box by 5 and are not clipped. `stop` is the icon map the models
// give ({id, color, symbol, letter, scale, fuelMark, dot}).
Item {
    id: icon
    property var stop: ({})
    property real size: 40

    width: size
    height: size

    Rectangle {
        objectName: "stopIconBox"
        anchors.fill: parent
        radius: 6
        color: icon.stop.color !== undefined ? icon.stop.color : "#1565C0"
        Text {
            visible: icon.stop.letter === true
            anchors.centerIn: parent
            text: icon.stop.letter === true ? icon.stop.symbol : ""
            color: "white"
            font.family: Theme.fontFamily
            font.pixelSize: icon.size * (icon.stop.scale || 0.62)
            font.weight: Font.Black
            lineHeight: 1
            textFormat: Text.PlainText
        }
        Icon {
            visible: icon.stop.letter === false
            anchors.centerIn: parent
            name: icon.stop.letter === false ? icon.stop.symbol : ""
            size: icon.size * (icon.stop.scale || 0.62)
            color: "white"
        }
    }
    Rectangle { // the fuel mark
        objectName: "stopFuelMark"
        visible: icon.stop.fuelMark === true
        width: icon.size * 0.36 + 4
        height: width
        radius: width / 2
        x: icon.size - width + 5
        y: icon.size - height + 5
        color: "#2E7D32"
        Icon {
            anchors.centerIn: parent
            name: "local_gas_station"
            size: icon.size * 0.36
            color: "white"
        }
    }
    OccupancyDot {
        visible: icon.stop.dot === true
        stopId: icon.stop.dot === true ? icon.stop.id : ""
        size: icon.size * 0.38
        x: icon.size - width + 5
        y: -5
    }
}
