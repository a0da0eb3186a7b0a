import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Corvane

// A rounded notice in a meaning colour. With `tap` (a function) it is tappable and ends with a
// chevron after its `action` text, or with an information icon when it has no action; without
// `tap` it shows no trailing icon and takes no taps.
Item {
    id: notice
    property string icon
    property color color: Theme.primary
    // The words and icons in the notice's colour, lightened on the dark scheme and darkened on the
    // light one so that they read on the tinted card.
    readonly property color ink: Theme.dark ? Qt.tint(color, "#40FFFFFF") : Qt.darker(color, 2.0)
    property string text
    property string action: ""
    property var tap: null

    readonly property bool tappable: typeof tap === "function"
    readonly property string trailingIcon: !tappable ? "" : action !== "" ? "chevron_right" : "info_outline"

    implicitHeight: Math.max(56, row.implicitHeight + 24)
    implicitWidth: 320

    AbstractButton {
        id: button
        objectName: "noticeButton"
        anchors.fill: parent
        enabled: notice.tappable
        hoverEnabled: notice.tappable
        onClicked: notice.tap()

        background: Rectangle {
            radius: 18
            color: Qt.rgba(notice.color.r, notice.color.g, notice.color.b, 0.14)
            border.width: 1
            border.color: Qt.rgba(notice.color.r, notice.color.g, notice.color.b, 0.5)
            Behavior on color { ColorAnimation { duration: 200 } }
            Behavior on border.color { ColorAnimation { duration: 200 } }
            // The pressed and hovered state layer, inside the rounded shape.
            Rectangle {
                anchors.fill: parent
                radius: parent.radius
                color: notice.color
                opacity: button.pressed ? 0.16 : button.hovered ? 0.06 : 0
                Behavior on opacity { NumberAnimation { duration: 200 } }
            }
        }

        contentItem: Item {
            RowLayout {
                id: row
                anchors { left: parent.left; right: parent.right; verticalCenter: parent.verticalCenter; leftMargin: 14; rightMargin: 12 }
                spacing: 12
                Icon { name: notice.icon; size: 26; color: notice.ink }
                Text {
                    objectName: "noticeText"
                    Layout.fillWidth: true
                    text: notice.text
                    textFormat: Text.PlainText
                    font.pixelSize: 15
                    font.bold: true
                    wrapMode: Text.Wrap
                    color: Theme.onSurface
                }
                Text {
                    objectName: "noticeAction"
                    visible: notice.action !== ""
                    text: notice.action
                    textFormat: Text.PlainText
                    font.pixelSize: 14
                    font.bold: true
                    color: notice.ink
                }
                Icon {
                    objectName: "noticeTrailing"
                    visible: notice.trailingIcon !== ""
                    name: notice.trailingIcon
                    size: 22
                    color: notice.ink
                }
            }
        }
    }
}
