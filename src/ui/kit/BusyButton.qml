import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Corvane

// A button of a server action: while `busy` it is disabled and its label gives way to a small ring.
// Focused from the keyboard it is ringed and tinted.
// `variant` is "filled", "tonal", "outlined" or "text".
AbstractButton {
    id: button
    property bool busy: false
    property bool ready: true
    property string variant: "filled"
    property string iconName: ""

    enabled: ready && !busy
    implicitHeight: 40
    implicitWidth: Math.max(64, content.implicitWidth + 48)
    hoverEnabled: true

    readonly property color fill: variant === "filled" ? Theme.primary
                                : variant === "tonal" ? Theme.secondaryContainer : "transparent"
    // The label's colour; a page may give a text button another one (red for deleting).
    property color ink: variant === "filled" ? Theme.onPrimary
                               : variant === "tonal" ? Theme.onSecondaryContainer : Theme.primary

    background: Rectangle {
        radius: height / 2
        color: button.enabled || button.busy ? button.fill
                                             : (button.variant === "filled" || button.variant === "tonal"
                                                ? Qt.rgba(Theme.onSurface.r, Theme.onSurface.g, Theme.onSurface.b, 0.12)
                                                : "transparent")
        border.width: button.variant === "outlined" ? 1 : 0
        border.color: Theme.outline
        Rectangle {
            anchors.fill: parent
            radius: parent.radius
            color: button.ink
            opacity: button.pressed || button.visualFocus ? 0.12 : button.hovered ? 0.08 : 0
        }
        // The keyboard's mark: a ring just outside the button in the primary colour.
        Rectangle {
            objectName: "focusRing"
            anchors.fill: parent
            anchors.margins: -3
            radius: height / 2
            color: "transparent"
            border.width: 2
            border.color: Theme.primary
            visible: button.visualFocus
        }
    }

    contentItem: Item {
        implicitWidth: content.implicitWidth
        implicitHeight: content.implicitHeight
        Row {
            id: content
            anchors.centerIn: parent
            spacing: 8
            visible: !button.busy
            Icon {
                visible: button.iconName !== ""
                name: button.iconName
                size: 18
                color: label.color
                anchors.verticalCenter: parent.verticalCenter
            }
            Text {
                id: label
                text: button.text
                color: button.enabled ? button.ink
                                      : Qt.rgba(Theme.onSurface.r, Theme.onSurface.g, Theme.onSurface.b, 0.38)
                font.family: Theme.fontFamily
                font.pixelSize: 14
                font.weight: Font.Medium
                textFormat: Text.PlainText
                anchors.verticalCenter: parent.verticalCenter
            }
        }
        BusyIndicator {
            anchors.centerIn: parent
            visible: button.busy
            running: button.busy
            Material.accent: button.ink
            width: 22
            height: 22
            padding: 0
        }
    }
}
