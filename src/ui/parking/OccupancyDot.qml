import QtQuick
import QtQuick.Controls
import Corvane
import Corvane.Parking

// The occupancy dot of one road stop: a filled circle in the status colour with a white rim, the
// occupancy text as its tooltip; nothing while the stop has no fresh occupancy.
Item {
    id: dot
    property alias stopId: dotModel.stopId
    property real size: 12

    OccupancyDotModel { id: dotModel }

    implicitWidth: dotModel.shown ? size : 0
    implicitHeight: implicitWidth
    width: implicitWidth
    height: implicitHeight

    Rectangle {
        objectName: "occupancyDot"
        visible: dotModel.shown
        anchors.fill: parent
        radius: width / 2
        color: dotModel.color
        border.color: "#FFFFFF"
        border.width: Math.max(1.5, dot.size * 0.14)
    }
    HoverHandler { id: hover }
    ToolTip.visible: hover.hovered && dotModel.shown
    ToolTip.text: dotModel.text
}
