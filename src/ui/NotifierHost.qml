import QtQuick
import QtQuick.Controls
import Corvane

// Shows the Notifier's pop-ups over the window, newest on top: an icon, the title, the body cut
// after 8 lines, "Затвори" and the filled action button. The pop-up closes before its action runs.
Popup {
    id: host
    readonly property var request: Notifier.popup

    parent: Overlay.overlay
    modal: true
    // The driver answers it from the keyboard as well: the keys stay in it until it is answered.
    focus: true
    readonly property PopupFocus focusReturn: PopupFocus { popup: host }
    dim: true
    Overlay.modal: Rectangle { color: Qt.rgba(0, 0, 0, 0.5) }
    closePolicy: Popup.NoAutoClose
    anchors.centerIn: parent
    width: Math.min(parent ? parent.width - 48 : 360, 400)
    padding: 24
    visible: request !== null

    onAboutToShow: Navigator.overlayOpened()
    onAboutToHide: Navigator.overlayClosed()

    Connections {
        target: Navigator
        function onCloseOverlaysRequested() { Notifier.dismissAll() }
    }

    background: Rectangle {
        radius: 28
        color: Theme.surfaceContainerHigh
    }

    contentItem: Column {
        spacing: 16
        Icon {
            anchors.horizontalCenter: parent.horizontalCenter
            name: host.request ? host.request.icon : ""
            size: 36
            color: Theme.primary
            visible: name !== ""
        }
        Text {
            width: parent.width
            text: host.request ? host.request.title : ""
            color: Theme.onSurface
            font.family: Theme.fontFamily
            font.pixelSize: 22
            wrapMode: Text.Wrap
            horizontalAlignment: Text.AlignHCenter
            textFormat: Text.PlainText
        }
        Text {
            objectName: "popupBody"
            width: parent.width
            text: host.request ? host.request.body : ""
            color: Theme.onSurfaceVariant
            font.family: Theme.fontFamily
            font.pixelSize: 14
            wrapMode: Text.Wrap
            maximumLineCount: 8
            elide: Text.ElideRight
            textFormat: Text.PlainText
        }
        Row {
            anchors.right: parent.right
            spacing: 8
            BusyButton {
                objectName: "popupClose"
                variant: "text"
                text: Notifier.closeLabel
                onClicked: Notifier.closePopup(false)
            }
            BusyButton {
                objectName: "popupAction"
                variant: "filled"
                visible: text !== ""
                text: host.request ? host.request.actionLabel : ""
                onClicked: Notifier.closePopup(true)
            }
        }
    }
}
