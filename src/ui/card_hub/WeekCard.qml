import QtQuick
import QtQuick.Layouts
import Corvane

// This week's figures of the card analysis: one row each, an icon, the label and the value; a row
// with a colour paints its icon and value in it.
Rectangle {
    id: card
    property var rows: []

    implicitHeight: column.implicitHeight + 28
    radius: 20
    color: Theme.surfaceContainer
    border.color: Qt.rgba(Theme.outlineVariant.r, Theme.outlineVariant.g, Theme.outlineVariant.b, 0.35)

    ColumnLayout {
        id: column
        x: 16
        y: 14
        width: parent.width - 32
        spacing: 10
        Text {
            text: Lang.tr("Тази седмица")
            font.pixelSize: Theme.titleMedium
            font.bold: true
            color: Theme.onSurface
            textFormat: Text.PlainText
        }
        Repeater {
            model: card.rows
            delegate: RowLayout {
                required property var modelData
                required property int index
                objectName: "weekRow_" + index
                Layout.fillWidth: true
                spacing: 12
                readonly property color tint: modelData.color === "error" ? Theme.error : modelData.color
                Icon {
                    name: modelData.icon
                    size: 20
                    color: modelData.color !== "" ? parent.tint : Theme.onSurfaceVariant
                }
                Text {
                    Layout.fillWidth: true
                    text: modelData.label
                    wrapMode: Text.Wrap
                    font.pixelSize: 14
                    color: Theme.onSurface
                    textFormat: Text.PlainText
                }
                Text {
                    objectName: "weekValue"
                    text: modelData.value
                    font.pixelSize: 14
                    font.weight: Font.DemiBold
                    color: modelData.color !== "" ? parent.tint : Theme.onSurface
                    textFormat: Text.PlainText
                }
            }
        }
    }
}
