import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Corvane

// A modal question: a symbol, a title, a text and two buttons. answered(false) for the first
// button, answered(true) for the second; closing it any other way answers nothing (dismissed()).
// It closes when the navigator pops back to the first page.
Popup {
    id: dialog
    property string icon
    property string title
    property string text
    property string noText
    property string yesText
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

    contentItem: ColumnLayout {
        spacing: 16
        Icon {
            Layout.alignment: Qt.AlignHCenter
            name: dialog.icon
            visible: dialog.icon !== ""
            color: Theme.secondary
        }
        Label {
            Layout.fillWidth: true
            text: dialog.title
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            horizontalAlignment: Text.AlignHCenter
            font.pixelSize: Theme.headlineSmall
            color: Theme.onSurface
        }
        Label {
            Layout.fillWidth: true
            text: dialog.text
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            font.pixelSize: Theme.bodyMedium
            color: Theme.onSurfaceVariant
        }
        RowLayout {
            Layout.alignment: Qt.AlignRight
            spacing: 8
            Button {
                objectName: "questionNo"
                flat: true
                text: dialog.noText
                onClicked: dialog.answer(false)
            }
            Button {
                objectName: "questionYes"
                flat: true
                text: dialog.yesText
                onClicked: dialog.answer(true)
            }
        }
    }
}
