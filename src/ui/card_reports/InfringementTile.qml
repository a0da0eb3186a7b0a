import QtQuick
import QtQuick.Layouts
import Corvane
import Corvane.CardReports

// One infringement: its chip, title and measurements; opened, the labelled rows, the type and the
// note. The open state is kept under the infringement's id.
ExpandableTile {
    id: tile
    property var item: ({})
    objectName: "infringement_" + (item.key || "")
    title: item.title || ""
    subtitle: item.subtitle || ""
    stateKey: item.key || ""
    leading: Component { CategoryChip { chip: tile.item.chip || ({}) } }

    Column {
        x: 16
        width: tile.width - 32
        spacing: 4
        bottomPadding: 8
        Repeater {
            model: tile.item.rows || []
            RowLayout {
                required property var modelData
                width: parent.width
                spacing: 8
                Text {
                    Layout.preferredWidth: 120
                    Layout.alignment: Qt.AlignTop
                    text: modelData.label
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    color: Theme.onSurfaceVariant
                    font.family: Theme.fontFamily
                    font.pixelSize: 14
                }
                Text {
                    Layout.fillWidth: true
                    text: modelData.value
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    color: Theme.onSurface
                    font.family: Theme.fontFamily
                    font.pixelSize: 14
                }
            }
        }
        Text {
            width: parent.width
            topPadding: 8
            visible: text !== ""
            text: tile.item.type || ""
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            font.italic: true
            color: Theme.onSurfaceVariant
            font.family: Theme.fontFamily
            font.pixelSize: 14
        }
        Text {
            width: parent.width
            topPadding: 8
            visible: text !== ""
            text: tile.item.note || ""
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            color: Theme.onSurface
            font.family: Theme.fontFamily
            font.pixelSize: 14
        }
    }
}
