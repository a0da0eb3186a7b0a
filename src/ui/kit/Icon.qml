import QtQuick
import Corvane

// One icon of the Material icon font, by name ("map", "chat_bubble").
Text {
    property string name
    property real size: 24

    width: size
    height: size
    text: Theme.icon(name)
    font.family: Theme.iconFontFamily
    font.pixelSize: size
    color: Theme.onSurface
    textFormat: Text.PlainText
    horizontalAlignment: Text.AlignHCenter
    verticalAlignment: Text.AlignVCenter
}
