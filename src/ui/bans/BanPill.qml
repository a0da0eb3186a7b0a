import QtQuick
import Corvane

// A rule pill: a short text on a rounded tint.
Rectangle {
    id: pill
    property string text
    property color background: Qt.rgba(Theme.onSurface.r, Theme.onSurface.g, Theme.onSurface.b, 0.08)
    property color foreground: Theme.onSurface
    property bool strong: false

    implicitWidth: label.implicitWidth + 16
    implicitHeight: label.implicitHeight + 6
    radius: 8
    color: background

    Text {
        id: label
        anchors.centerIn: parent
        text: pill.text
        textFormat: Text.PlainText
        color: pill.foreground
        font.family: Theme.fontFamily
        font.pixelSize: 13
        font.weight: pill.strong ? Font.Bold : Font.Medium
        lineHeight: 1.25
    }
}
