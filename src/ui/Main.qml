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
    color: "black"

    Material.theme: Theme.dark ? Material.Dark : Material.Light
    Material.accent: Theme.primary
    Material.primary: Theme.primary
    Material.background: Theme.surface
    Material.foreground: Theme.onSurface
    font.family: Theme.fontFamily

    RootView { id: root }

    // Lifecycle: "foreground" means the window is active. Taken at start too: a window that
    // opens without focus is not in front.
    function followLifecycle() {
        const inFront = Qt.application.state === Qt.ApplicationActive
        if (inFront && !Notifier.foreground)
            ScreenCare.foreground()
        Notifier.foreground = inFront
    }
    Component.onCompleted: followLifecycle()
    Connections {
        target: Qt.application
        function onStateChanged() { window.followLifecycle() }
    }

    ScreenCareFrame {
        anchors.fill: parent

        Rectangle {
            anchors.fill: parent
            color: Theme.surface
        }

        AppNavigatorView {
            anchors.fill: parent
        }

        Item {
            anchors.fill: parent
            visible: root.page === "starting"
            BusyIndicator {
                anchors.centerIn: parent
                running: parent.visible
            }
        }
    }

    SnackBar {
        id: snack
        Connections {
            target: Navigator
            function onMessageRequested(text) { snack.show(text) }
        }
    }

    NotifierHost {}
}
