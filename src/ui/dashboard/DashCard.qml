import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Corvane

// A dashboard card: its icon and upper-cased title, an information button only when `rules` (a
// function) is set, and the content under the header in a column as wide as the card (content
// items take the width with Layout.fillWidth). A dimmed card draws everything but its information
// button at 45 %: the button still opens the rules and stays readable.
Item {
    id: card
    property string icon
    property string title
    property var rules: null
    property bool dimmed: false
    default property alias content: body.data

    readonly property bool hasRules: typeof rules === "function"
    readonly property real dimming: dimmed ? 0.45 : 1

    implicitWidth: 320
    implicitHeight: column.implicitHeight + 28

    Rectangle {
        anchors.fill: parent
        opacity: card.dimming
        radius: 24
        color: Theme.surfaceContainer
        border.width: 1
        border.color: Qt.rgba(Theme.outlineVariant.r, Theme.outlineVariant.g, Theme.outlineVariant.b, 0.35)
    }

    ColumnLayout {
        id: column
        anchors { left: parent.left; right: parent.right; top: parent.top; margins: 16; topMargin: 12 }
        spacing: 8
        RowLayout {
            Layout.fillWidth: true
            Layout.preferredHeight: 40
            spacing: 8
            Icon { name: card.icon; size: 20; color: Theme.primary; opacity: card.dimming }
            Text {
                objectName: "cardTitle"
                opacity: card.dimming
                Layout.fillWidth: true
                text: card.title.toUpperCase()
                textFormat: Text.PlainText
                font.pixelSize: 13
                font.weight: Font.ExtraBold
                font.letterSpacing: 1.1
                color: Theme.onSurfaceVariant
                elide: Text.ElideRight
            }
            ToolButton {
                objectName: "rulesButton"
                visible: card.hasRules
                implicitWidth: 40
                implicitHeight: 40
                contentItem: Icon { name: "info_outline"; size: 22; color: Theme.onSurfaceVariant }
                ToolTip.visible: hovered
                ToolTip.text: Lang.tr("Правилата")
                onClicked: card.rules()
            }
        }
        ColumnLayout {
            id: body
            Layout.fillWidth: true
            opacity: card.dimming
            spacing: 8
        }
    }
}
