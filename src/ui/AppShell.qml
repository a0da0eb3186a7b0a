import QtQuick
import QtQuick.Controls
import Corvane

// The app part of the root view: one screen-care frame around the page, which follows the session
// state. A change of language rebuilds it, so every text is made again in the new language, and
// starts a fresh page stack at the page the session state picks.
FocusScope {
    id: shell
    focus: true
    // The window's ground and whether screen care has the page moved (Main.qml).
    readonly property var window: Window.window

    RootView {
        id: root
        onPageChanged: shell.showPage()
    }

    // A fresh page stack at the page the session state picks.
    function showPage() {
        Navigator.setRoot(root.pageSource)
    }

    Connections {
        target: Lang
        function onLocaleChanged() {
            appPart.active = false
            shell.showPage()
            appPart.active = true
        }
    }
    Component.onCompleted: showPage()

    ScreenCareFrame {
        anchors.fill: parent

        Rectangle {
            objectName: "movedGround"
            anchors.fill: parent
            visible: !!shell.window && shell.window.pageMoved
            color: shell.window ? shell.window.ground : "transparent"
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
