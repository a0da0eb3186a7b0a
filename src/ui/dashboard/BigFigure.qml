import QtQuick
import QtQuick.Layouts
import Corvane

// A big value with its caption, then an optional side figure and an optional pill, bottom-aligned.
// The value shrinks to the free width, never wraps; a state colour is drawn as the scheme's ink.
RowLayout {
    id: figure
    property string value
    property string caption
    property var color: null
    property var pillColor: null
    property string side: ""
    property string pill: ""

    spacing: 10

    ColumnLayout {
        Layout.fillWidth: true
        Layout.alignment: Qt.AlignBottom
        spacing: 2
        Text {
            objectName: "figureValue"
            Layout.fillWidth: true
            text: figure.value
            textFormat: Text.PlainText
            font.pixelSize: 38
            font.weight: Font.ExtraBold
            lineHeight: 1.0
            fontSizeMode: Text.HorizontalFit
            minimumPixelSize: 8
            wrapMode: Text.NoWrap
            horizontalAlignment: Text.AlignLeft
            color: figure.color ? Theme.ink(figure.color, Theme.surfaceContainer) : Theme.onSurface
        }
        Text {
            Layout.fillWidth: true
            text: figure.caption
            textFormat: Text.PlainText
            font.pixelSize: 13
            color: Theme.onSurfaceVariant
            elide: Text.ElideRight
        }
    }
    Text {
        objectName: "figureSide"
        visible: figure.side !== ""
        Layout.alignment: Qt.AlignBottom
        text: figure.side
        textFormat: Text.PlainText
        font.pixelSize: 15
        font.weight: Font.DemiBold
        color: Theme.onSurfaceVariant
    }
    Pill {
        objectName: "figurePill"
        visible: figure.pill !== ""
        Layout.alignment: Qt.AlignBottom
        text: figure.pill
        color: figure.pillColor ? figure.pillColor : Theme.onSurfaceVariant
    }
}
