import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Corvane

// The root view: one screen-care frame around the app part, whose page follows the session state.
// A change of language rebuilds the app part, so every text is made again in the new language,
// and starts a fresh page stack at the page the session state picks.
ApplicationWindow {
    id: window
    width: 1280
    height: 800
    visible: true
    title: "Corvane"
    // The app's ground. While screen care has the page moved, a rectangle carries it along and
    // the gap beside it shows the window's black; in place, the window's own colour is the ground,
    // which spares a fill of the whole window in every frame.
    property color ground: Theme.surface
    Behavior on ground { ColorAnimation { duration: 200 } }
    readonly property bool pageMoved: ScreenCare.protect && (ScreenCare.shift.x !== 0 || ScreenCare.shift.y !== 0)
    color: pageMoved ? "black" : ground

    Material.theme: Theme.dark ? Material.Dark : Material.Light
    Material.accent: Theme.primary
    Material.primary: Theme.primary
    Material.background: Theme.surface
    Material.foreground: Theme.onSurface
    font.family: Theme.fontFamily

    RootView {
        id: root
        onPageChanged: window.showPage()
    }

    // A fresh page stack at the page the session state picks.
    function showPage() {
        Navigator.setRoot(root.pageSource)
    }

    Connections {
        target: Lang
        function onLocaleChanged() {
            appPart.active = false
            window.showPage()
            appPart.active = true
        }
    }
    Component.onCompleted: showPage()

    ScreenCareFrame {
        anchors.fill: parent

        Rectangle {
            objectName: "movedGround"
            anchors.fill: parent
            visible: window.pageMoved
            color: window.ground
        }

        Loader {
            id: appPart
            objectName: "appPart"
            anchors.fill: parent
            focus: true
            sourceComponent: Item {
                AppNavigatorView {
                    id: navigatorView
                    anchors.fill: parent
                }

                // The release dialog is made the first time a release is offered and stays made.
                LoadedOnFirstNeed {
                    anchors.fill: parent
                    needed: !!UpdateDialogHost.dialog
                    sourceComponent: UpdateDialog {
                        model: UpdateDialogHost.dialog
                        onVisibleChanged: if (!visible) navigatorView.forceActiveFocus()
                    }
                    // Made already shown, so it takes the focus as it would on being shown.
                    onLoaded: if (item.visible) item.forceActiveFocus()
                }
            }
        }

        // Outside the app part: a message stays over the next page, a new root page (the login
        // page after signing out) and the app part made again in a new language.
        SnackBar {
            id: snack
            objectName: "windowSnack"
            Connections {
                target: Navigator
                function onMessageRequested(text) { snack.show(text) }
            }
        }
    }

    // The pop-up host is made with the first pop-up and stays made.
    LoadedOnFirstNeed {
        needed: !!Notifier.popup
        sourceComponent: NotifierHost {}
    }
}
