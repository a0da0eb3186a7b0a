import QtQuick
import QtQuick.Layouts
import Corvane

// A small line led by an icon; the icon and the text take `tint` unless `textTint` is given.
RowLayout {
    property string icon
    property string text
    property color tint: Theme.onSurfaceVariant
    property color textTint: tint

    Layout.fillWidth: true
    spacing: 6
    Icon { name: parent.icon; size: 18; color: parent.tint }
    Text {
        Layout.fillWidth: true
        text: parent.text
        wrapMode: Text.Wrap
        font.pixelSize: 13
        color: parent.textTint
        textFormat: Text.PlainText
    }
}
