import QtQuick
import Corvane

// A small count over an icon; hidden at 0, "99+" above the maximum, a plain dot with `dot`.
Rectangle {
    property int count: 0
    property int maximum: 99
    property bool dot: false

    visible: dot || count > 0
    implicitHeight: dot ? 6 : 16
    implicitWidth: dot ? 6 : Math.max(16, label.implicitWidth + 8)
    width: implicitWidth
    height: implicitHeight
    radius: height / 2
    color: Theme.error

    Text {
        id: label
        anchors.centerIn: parent
        visible: !parent.dot
        text: parent.count > parent.maximum ? parent.maximum + "+" : String(parent.count)
        color: Theme.onError
        font.family: Theme.fontFamily
        font.pixelSize: 11
        font.weight: Font.DemiBold
        textFormat: Text.PlainText
    }
}
