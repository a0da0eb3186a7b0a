import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Corvane

ApplicationWindow {
    id: window
    width: 1280
    height: 800
    visible: true
    title: "Corvane"

    Material.theme: Material.Light
    Material.accent: "#FFD21F"

    RootView { id: root }

    Item {
        anchors.fill: parent
        visible: root.page === "starting"
        BusyIndicator {
            anchors.centerIn: parent
            running: parent.visible
        }
    }
}
