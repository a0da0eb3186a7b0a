import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Corvane

// One row of the settings list: a symbol, a title with an optional second line, and at its end
// a chevron, a switch or what the row puts there (`trailing`). A row with `tappable` reacts to taps.
ItemDelegate {
    id: row
    property string symbol
    property color iconColor: Theme.onSurfaceVariant
    property string title
    property color titleColor: Theme.onSurface
    property string subtitle
    property color subtitleColor: Theme.onSurfaceVariant
    property bool chevron: false
    property bool tappable: chevron
    // A switch at the end: `isSwitch`, its value `on`, `switchEnabled`; switched(on) when turned.
    property bool isSwitch: false
    property bool on: false
    property bool switchEnabled: true
    default property alias trailing: trailingBox.data
    signal switched(bool on)

    Layout.fillWidth: true
    hoverEnabled: tappable
    down: tappable && pressed
    focusPolicy: tappable ? Qt.StrongFocus : Qt.NoFocus
    leftPadding: 16
    rightPadding: 12
    topPadding: 12
    bottomPadding: 12
    background: Rectangle {
        color: row.tappable && (row.down || row.hovered || row.visualFocus)
               ? Qt.rgba(Theme.onSurface.r, Theme.onSurface.g, Theme.onSurface.b, row.down || row.visualFocus ? 0.10 : 0.06)
               : "transparent"
        // The keyboard's mark, as on the kit's buttons.
        border.width: row.visualFocus ? 2 : 0
        border.color: Theme.primary
    }

    contentItem: RowLayout {
        spacing: 16
        Icon {
            Layout.alignment: Qt.AlignVCenter
            name: row.symbol
            color: row.iconColor
        }
        ColumnLayout {
            Layout.fillWidth: true
            spacing: 2
            Text {
                Layout.fillWidth: true
                text: row.title
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                color: row.titleColor
                font.pixelSize: Theme.bodyLarge
            }
            Text {
                objectName: row.objectName + "Line"
                Layout.fillWidth: true
                visible: row.subtitle !== ""
                text: row.subtitle
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                color: row.subtitleColor
                font.pixelSize: Theme.bodyMedium
            }
        }
        Item {
            id: trailingBox
            Layout.alignment: Qt.AlignVCenter
            visible: children.length > 0
            implicitWidth: childrenRect.width
            implicitHeight: childrenRect.height
        }
        Switch {
            objectName: row.objectName + "Switch"
            Layout.alignment: Qt.AlignVCenter
            visible: row.isSwitch
            enabled: row.switchEnabled
            checked: row.on
            // The service decides the value: the binding comes back after each turn.
            onToggled: {
                row.switched(checked)
                checked = Qt.binding(() => row.on)
            }
        }
        Icon {
            Layout.alignment: Qt.AlignVCenter
            visible: row.chevron
            name: "chevron_right"
            color: Theme.onSurfaceVariant
        }
    }
}
