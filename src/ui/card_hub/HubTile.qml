import QtQuick
import QtQuick.Layouts
import Corvane

// One report tile, tapped as a whole: icon, title and chevron, the figure, and a note under it.
// `tint` colours the figure and the note ("" = the theme's).
Rectangle {
    id: tile
    property string icon
    property string title
    property string value
    property string note
    property string tint: ""
    signal tapped()

    implicitHeight: column.implicitHeight + 24
    implicitWidth: 120
    radius: 16
    color: area.pressed ? Theme.surfaceContainerHighest : Theme.surfaceContainer
    border.color: Qt.rgba(Theme.outlineVariant.r, Theme.outlineVariant.g, Theme.outlineVariant.b, 0.35)

    ColumnLayout {
        id: column
        x: 12
        y: 12
        width: parent.width - 24
        spacing: 6
        RowLayout {
            Layout.fillWidth: true
            spacing: 6
            Icon { name: tile.icon; size: 20; color: Theme.primary }
            Text {
                Layout.fillWidth: true
                text: tile.title
                fontSizeMode: Text.HorizontalFit
                minimumPixelSize: 9
                font.pixelSize: 14
                font.weight: Font.DemiBold
                maximumLineCount: 1
                color: Theme.onSurface
                textFormat: Text.PlainText
            }
            Icon { name: "chevron_right"; size: 18; color: Theme.onSurfaceVariant }
        }
        Text {
            objectName: "tileValue"
            Layout.fillWidth: true
            text: tile.value
            elide: Text.ElideRight
            maximumLineCount: 1
            font.pixelSize: 24
            font.bold: true
            color: tile.tint !== "" ? tile.tint : Theme.onSurface
            textFormat: Text.PlainText
        }
        Text {
            objectName: "tileNote"
            Layout.fillWidth: true
            visible: tile.note !== ""
            text: tile.note
            wrapMode: Text.Wrap
            font.pixelSize: 12
            color: tile.tint !== "" ? tile.tint : Theme.onSurfaceVariant
            textFormat: Text.PlainText
        }
    }
    MouseArea {
        id: area
        anchors.fill: parent
        onClicked: tile.tapped()
    }
}
