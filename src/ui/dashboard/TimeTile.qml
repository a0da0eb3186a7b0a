import QtQuick
import QtQuick.Layouts
import Corvane

// One time tile of the hero: icon and value on the first line (the value shrinks to fit), the
// caption under it, on a second line where one is too short for it.
Item {
    id: tile
    property string icon
    property string value
    property string caption
    property var color: undefined

    readonly property bool ownColor: tile.color !== undefined && tile.color !== null

    implicitHeight: column.implicitHeight + 20
    implicitWidth: 140

    Rectangle {
        anchors.fill: parent
        radius: 16
        color: Qt.rgba(Theme.surfaceContainerHighest.r, Theme.surfaceContainerHighest.g,
                       Theme.surfaceContainerHighest.b, 0.6)
    }
    ColumnLayout {
        id: column
        anchors { left: parent.left; right: parent.right; verticalCenter: parent.verticalCenter; margins: 12 }
        spacing: 2
        RowLayout {
            Layout.fillWidth: true
            spacing: 6
            Icon { name: tile.icon; size: 20; color: tile.ownColor ? tile.color : Theme.primary }
            Text {
                objectName: "tileValue"
                Layout.fillWidth: true
                Layout.minimumWidth: 0
                text: tile.value
                textFormat: Text.PlainText
                font.pixelSize: 19
                font.weight: Font.ExtraBold
                fontSizeMode: Text.HorizontalFit
                minimumPixelSize: 8
                horizontalAlignment: Text.AlignLeft
                color: tile.ownColor ? tile.color : Theme.onSurface
            }
        }
        Text {
            objectName: "tileCaption"
            Layout.fillWidth: true
            Layout.minimumWidth: 0
            text: tile.caption
            textFormat: Text.PlainText
            font.pixelSize: 12
            wrapMode: Text.Wrap
            elide: Text.ElideRight
            maximumLineCount: 2
            color: Theme.onSurfaceVariant
        }
    }
}
