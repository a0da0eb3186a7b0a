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
            delegate: Item {
                id: row
                required property var modelData
                required property int index
                readonly property color tint: modelData.color === "error" ? Theme.error
                                            : modelData.color !== "" ? modelData.color : Theme.onSurface
                objectName: "weekRow_" + index
                Layout.fillWidth: true
                implicitHeight: Math.max(24, label.implicitHeight)
                Icon {
                    id: icon
                    anchors.verticalCenter: parent.verticalCenter
                    name: row.modelData.icon
                    size: 20
                    color: row.modelData.color !== "" ? row.tint : Theme.onSurfaceVariant
                }
                Text {
                    id: label
                    anchors.left: icon.right
                    anchors.leftMargin: 12
                    anchors.right: value.left
                    anchors.rightMargin: 12
                    anchors.verticalCenter: parent.verticalCenter
                    text: row.modelData.label
                    wrapMode: Text.Wrap
                    font.pixelSize: 14
                    color: Theme.onSurface
                    textFormat: Text.PlainText
                }
                Text {
                    id: value
                    objectName: "weekValue"
                    anchors.right: parent.right
                    anchors.verticalCenter: parent.verticalCenter
                    text: row.modelData.value
                    font.pixelSize: 14
                    font.weight: Font.DemiBold
                    color: row.tint
                    textFormat: Text.PlainText
                }
            }
        }
    }
}
