import QtQuick
import Corvane

// The no-trucks sign: a white disc with a red ring and a black truck.
Rectangle {
    id: sign
    property real size: 34
    width: size
    height: size
    radius: size / 2
    color: "white"
    border.width: 0.12 * size
    border.color: "#D32F2F"
    Icon {
        anchors.centerIn: parent
        name: "local_shipping"
        size: 0.55 * sign.size
        color: "black"
    }
}
