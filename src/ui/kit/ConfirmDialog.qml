import QtQuick
import QtQuick.Controls
import Corvane

// A question with two answers over the kit's scrim: optional symbol and title, a text, a
// "no" button and a filled "yes" button. finished(true) only for "yes"; a tap outside, Escape
// or the navigator popping back to the first page answer false.
Popup {
    id: dialog
    property string iconName: ""
    property string title: ""
    property string text: ""
    property string noText: ""
    property string yesText: ""
    property bool answer: false
    signal finished(bool answer)

    function answerWith(value) {
        answer = value
        close()
    }

    parent: Overlay.overlay
    modal: true
    dim: true
    Overlay.modal: Rectangle { color: Qt.rgba(0, 0, 0, 0.5) }
    closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside
    width: parent ? Math.min(parent.width - 48, 400) : 320
    x: parent ? (parent.width - width) / 2 : 0
    y: parent ? (parent.height - height) / 2 : 0
    padding: 24

    onAboutToShow: {
        answer = false
        Navigator.overlayOpened()
    }
    onClosed: {
        Navigator.overlayClosed()
        finished(answer)
    }
    Connections {
        target: Navigator
        function onCloseOverlaysRequested() { dialog.close() }
    }

    background: Rectangle {
        color: Theme.surfaceContainerHigh
        radius: 28
    }

    contentItem: Column {
        spacing: 16
        Icon {
            visible: dialog.iconName !== ""
            anchors.horizontalCenter: parent.horizontalCenter
            name: dialog.iconName
            size: 24
            color: Theme.secondary
        }
        Text {
            visible: dialog.title !== ""
            width: parent.width
            horizontalAlignment: dialog.iconName !== "" ? Text.AlignHCenter : Text.AlignLeft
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
                objectName: "confirmNo"
                variant: "text"
                text: dialog.noText
                onClicked: dialog.answerWith(false)
            }
            BusyButton {
                objectName: "confirmYes"
                variant: "filled"
                text: dialog.yesText
                onClicked: dialog.answerWith(true)
            }
        }
    }
}
