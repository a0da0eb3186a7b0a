import QtQuick
import QtQuick.Layouts
import Corvane

// A small line led by an icon; the icon and the text take `tint` unless `textTint` is given.
// The text sits in the row's layout itself, so that a wrap to more lines (a narrower page, another
// language) gives the line its new height.
RowLayout {
    id: line
    property string icon
    property string text
    property color tint: Theme.onSurfaceVariant
    property color textTint: tint

    Layout.fillWidth: true
    spacing: 6
    Icon { Layout.alignment: Qt.AlignTop; name: line.icon; size: 18; color: line.tint }
    Text {
        Layout.fillWidth: true
        text: line.text
        wrapMode: Text.Wrap
        font.pixelSize: 13
        color: line.textTint
        textFormat: Text.PlainText
    }
}
