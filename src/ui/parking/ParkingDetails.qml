import QtQuick
import QtQuick.Controls
import Corvane
import Corvane.Parking

// What is known about the parking of a road stop, inside the stop sheet; nothing without a record.
// `sender` is the report function bound to the session.
Item {
    id: root
    property alias stopId: details.stopId
    property alias sender: details.sender
    readonly property alias present: details.present

    ParkingDetailsModel {
        id: details
        screenHeight: root.Window.height
    }

    visible: details.present
    implicitHeight: details.present ? facts.implicitHeight : 0

    Flickable {
        anchors.fill: parent
        contentHeight: facts.implicitHeight
        clip: true
        ParkingFacts {
            id: facts
            width: parent.width
            details: details
            onEditRequested: details.edit(root)
        }
    }
}
