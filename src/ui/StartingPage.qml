import QtQuick
import QtQuick.Controls

// The root page while the session decides: a centred progress indicator.
Item {
    objectName: "startingPage"
    BusyIndicator {
        anchors.centerIn: parent
        running: true
    }
}
