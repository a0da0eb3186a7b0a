import QtQuick
import QtQuick.Layouts
import Corvane

// A small line led by an icon; the icon and the text take `tint` unless `textTint` is given.
Item {
    id: line
    property string icon
    property string text
    property color tint: Theme.onSurfaceVariant
    property color textTint: tint

    Layout.fillWidth: true
    implicitHeight: Math.max(18, label.implicitHeight)
    Icon { id: glyph; name: line.icon; size: 18; color: line.tint }
    Text {
        id: label
        x: 24
        width: Math.max(0, line.width - 24)
        text: line.text
        wrapMode: Text.Wrap
        font.pixelSize: 13
        color: line.textTint
        textFormat: Text.PlainText
    }
}
