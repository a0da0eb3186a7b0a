import QtQuick
import QtQuick.Layouts
import Corvane
import Corvane.CardReports

// The overall state of the driver's compensations: {tone, icon, title, overdue, next, asOf}.
Rectangle {
    id: card
    property var view: ({})
    readonly property color tint: Tones.color(view.tone || "")
    implicitHeight: row.implicitHeight + 24
    radius: 12
    color: Theme.surfaceContainer
    RowLayout {
        id: row
        x: 12
        y: 12
        width: card.width - 24
        spacing: 12
        Icon { Layout.alignment: Qt.AlignTop; name: card.view.icon || "check_circle"; size: 32; color: card.tint }
        ColumnLayout {
            Layout.fillWidth: true
            spacing: 2
            Text {
                objectName: "summaryTitle"
                Layout.fillWidth: true
                text: card.view.title || ""
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                color: card.tint
                font.family: Theme.fontFamily
                font.pixelSize: Theme.titleMedium
                font.weight: Font.DemiBold
            }
            Text {
                Layout.fillWidth: true
                visible: text !== ""
                text: card.view.overdue || ""
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                color: Theme.error
                font.family: Theme.fontFamily
                font.pixelSize: 14
            }
            Text {
                Layout.fillWidth: true
                visible: text !== ""
                text: card.view.next || ""
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                color: Theme.onSurface
                font.family: Theme.fontFamily
                font.pixelSize: 14
            }
            Text {
                Layout.fillWidth: true
                visible: text !== ""
                text: card.view.asOf || ""
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                color: Theme.onSurfaceVariant
                font.family: Theme.fontFamily
                font.pixelSize: 12
            }
        }
    }
}
