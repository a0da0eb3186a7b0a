import QtQuick
import QtQuick.Controls
import Corvane

// The app part of the root view: one screen-care frame around the page stack, whose root page
// follows the session state (Main.qml). A change of language rebuilds it, so every text is made
// again in the new language, and starts a fresh page stack at the page the session state picks.
FocusScope {
    id: shell
    focus: true
    // The window (Main.qml): its ground, whether screen care has the page moved, and its page stack.
    readonly property var window: Window.window

    Connections {
        target: Lang
        function onLocaleChanged() {
            appPart.active = false
            shell.window.showPage()
            appPart.active = true
        }
    }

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
