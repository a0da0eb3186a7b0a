import QtQuick
import QtQuick.Layouts
import Corvane

// An icon and a line of text beside it; the text wraps.
RowLayout {
    id: line
    property string icon
    property string text
    property var color: null
    // A state colour as ink for the card the line stands on.
    readonly property color ink: line.color ? Theme.ink(line.color, Theme.surfaceContainer) : Theme.onSurface

    spacing: 8
    Icon {
        Layout.alignment: Qt.AlignTop
        name: line.icon
        size: 18
        color: line.color ? line.ink : Theme.primary
    }
    Text {
        Layout.fillWidth: true
        text: line.text
        textFormat: Text.PlainText
        font.pixelSize: 13
        wrapMode: Text.Wrap
        color: line.ink
    }
}
