import QtQuick
import QtQuick.Controls
import Corvane
import Corvane.Parking

// The parking part of a road stop's sheet alone, on a card as the stop sheet shows it.
Page {
    id: page
    objectName: "parkingDetailsPage"
    property string stopId: ""
    property var sender: null
    background: Rectangle { color: Theme.surface }

    Rectangle {
        x: 16
        y: 16
        width: Math.min(page.width - 32, 560)
        height: details.implicitHeight + 32
        radius: 16
        color: Theme.surfaceContainer
        ParkingDetails {
            id: details
            x: 16
            y: 16
            width: parent.width - 32
            height: implicitHeight
            stopId: page.stopId
            sender: page.sender
        }
    }
}
