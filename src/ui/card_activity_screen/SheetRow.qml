import QtQuick
import QtQuick.Controls
import Corvane

// One row of the card activity sheets: an optional leading icon or radio mark, a title and a
// subtitle; highlighted when selected. Texts come from outside and are shown plainly.
AbstractButton {
    id: entry
    property string title
    property string subtitle
    property string leadIcon
    property bool radio: false
    property bool selected: false
    implicitHeight: Math.max(subtitle ? 60 : 48, texts.implicitHeight + 16)
    background: Rectangle {
        color: entry.selected ? Theme.secondaryContainer : Theme.onSurface
        opacity: entry.selected ? 1 : entry.pressed ? 0.12 : entry.hovered ? 0.06 : 0
    }
    contentItem: Item {
        Icon {
            id: lead
            x: 16
            anchors.verticalCenter: parent.verticalCenter
            visible: entry.radio || entry.leadIcon !== ""
            name: entry.radio ? (entry.selected ? "radio_button_checked" : "radio_button_unchecked") : entry.leadIcon
            color: entry.selected ? Theme.primary : Theme.onSurfaceVariant
        }
        Column {
            id: texts
            anchors.left: lead.visible ? lead.right : parent.left
            anchors.leftMargin: 16
            anchors.right: parent.right
            anchors.rightMargin: 16
            anchors.verticalCenter: parent.verticalCenter
            spacing: 2
            Label {
                width: parent.width
                text: entry.title
                textFormat: Text.PlainText
                elide: Text.ElideRight
                font.pixelSize: Theme.bodyLarge
                color: Theme.onSurface
            }
            Label {
                width: parent.width
                visible: text !== ""
                text: entry.subtitle
                textFormat: Text.PlainText
                elide: Text.ElideRight
                font.pixelSize: Theme.bodySmall
                color: Theme.onSurfaceVariant
            }
        }
    }
}
