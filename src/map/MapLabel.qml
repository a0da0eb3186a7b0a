import QtQuick
import Corvane.Map

// A text on the map that stays upright and lets taps through to the map.
MapMarker {
    id: label
    property alias text: caption.text
    property alias color: caption.color
    property alias font: caption.font
    width: Math.max(caption.implicitWidth, 1)
    height: Math.max(caption.implicitHeight, 1)
    enabled: false

    Text {
        id: caption
        anchors.centerIn: parent
        textFormat: Text.PlainText
        color: "white"
        style: Text.Outline
        styleColor: "#80000000"
        horizontalAlignment: Text.AlignHCenter
    }
}
