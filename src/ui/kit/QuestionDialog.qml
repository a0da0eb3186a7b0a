import QtQuick
import QtQuick.Controls
import Corvane

// A modal question over the kit's scrim: an optional symbol and title, a text and two buttons.
// answered(false) for the first button, answered(true) for the second; closing it any other way
// (a tap outside, Escape, the navigator popping back to the first page) answers nothing and gives
// dismissed(). The buttons are named <buttonPrefix>No and <buttonPrefix>Yes.
Popup {
    id: dialog
    property string icon
    property string title
    property string text
    property string noText
    property string yesText
    // The second button filled instead of flat.
    property bool yesFilled: false
    property string buttonPrefix: "question"
    property bool answeredNow: false
    signal answered(bool yes)
    signal dismissed()

    parent: Overlay.overlay
    modal: true
    dim: true
    Overlay.modal: Rectangle { color: Qt.rgba(Theme.scrim.r, Theme.scrim.g, Theme.scrim.b, 0.5) }
    closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside
    width: parent ? Math.min(parent.width - 48, 400) : 320
    x: parent ? (parent.width - width) / 2 : 0
    y: parent ? (parent.height - height) / 2 : 0
    padding: 24
    focus: true
    readonly property PopupFocus focusReturn: PopupFocus { popup: dialog }
    // Opens and closes at once, so a question that follows an answer is never a closing one.
    enter: Transition {}
    exit: Transition {}

    function answer(yes) {
        answeredNow = true
        close()
        answered(yes)
    }

    onAboutToShow: {
        answeredNow = false
        Navigator.overlayOpened()
    }
    onClosed: {
        Navigator.overlayClosed()
        if (!answeredNow)
            dismissed()
    }
    Connections {
        target: Navigator
        function onCloseOverlaysRequested() { dialog.close() }
    }

    background: Rectangle { radius: 28; color: Theme.surfaceContainerHigh }

    contentItem: Column {
        spacing: 16
        Icon {
            visible: dialog.icon !== ""
            anchors.horizontalCenter: parent.horizontalCenter
            name: dialog.icon
            size: 24
            color: Theme.secondary
        }
        Text {
            visible: dialog.title !== ""
            width: parent.width
            horizontalAlignment: dialog.icon !== "" ? Text.AlignHCenter : Text.AlignLeft
            text: dialog.title
            color: Theme.onSurface
            font.pixelSize: Theme.headlineSmall
            wrapMode: Text.Wrap
            textFormat: Text.PlainText
        }
        Text {
            width: parent.width
            text: dialog.text
            color: Theme.onSurfaceVariant
            font.pixelSize: Theme.bodyMedium
            wrapMode: Text.Wrap
            textFormat: Text.PlainText
        }
        Row {
            anchors.right: parent.right
            spacing: 8
            BusyButton {
                objectName: dialog.buttonPrefix + "No"
                variant: "text"
                text: dialog.noText
                onClicked: dialog.answer(false)
            }
            BusyButton {
                objectName: dialog.buttonPrefix + "Yes"
                variant: dialog.yesFilled ? "filled" : "text"
                text: dialog.yesText
                onClicked: dialog.answer(true)
            }
        }
    }
}
