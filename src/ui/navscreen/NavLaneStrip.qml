import QtQuick
import Corvane
import Corvane.Navigation

// The lane strip under the direction board: the distance to the maneuver and the lanes to take.
// Shrinks as a whole when the space is too small.
Item {
    id: root
    property var strip // LaneStripModel

    visible: strip && strip.shown
    implicitWidth: box.width * box.scale
    implicitHeight: visible ? box.height * box.scale : 0
    width: implicitWidth
    height: implicitHeight

    Rectangle {
        id: box
        readonly property real natural: row.implicitWidth + 20
        transformOrigin: Item.TopLeft
        scale: root.parent && root.parent.width > 0 ? Math.min(1, root.parent.width / natural) : 1
        width: natural
        height: row.implicitHeight + 16
        radius: 12
        color: "#F0202124"
        Row {
            id: row
            x: 10
            y: 8
            spacing: 8
            Text {
                objectName: "laneDistance"
                anchors.verticalCenter: parent.verticalCenter
                text: root.strip ? root.strip.distance : ""
                color: "white"
                font.family: Theme.fontFamily
                font.pixelSize: 17
                font.bold: true
                textFormat: Text.PlainText
            }
            LaneView {
                objectName: "laneView"
                height: root.strip ? root.strip.viewHeight : 66
                width: implicitWidth
                arrows: root.strip ? root.strip.arrows : []
                allowed: root.strip ? root.strip.allowed : []
                preferred: root.strip ? root.strip.preferred : []
                along: root.strip ? root.strip.along : 0
            }
        }
    }
}
