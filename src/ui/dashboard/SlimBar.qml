import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Corvane
import Corvane.Dashboard

// One line: icon, label, a thin bar of the used share and "used / limit". The label takes the
// width it needs, at least `labelWidth` (bars of one card set it alike, so that they start under
// each other); the bar gives way to it.
RowLayout {
    id: bar
    property string icon
    property string label
    property int value: 0
    property int limit: 0
    property real labelWidth: 74
    readonly property real labelNeed: labelText.implicitWidth

    spacing: 8

    GaugeModel {
        id: gauge
        used: bar.value
        limit: bar.limit
        primary: Theme.primary
        primaryOpacity: 0.8
    }

    Icon { name: bar.icon; size: 18; color: Theme.onSurfaceVariant }
    Text {
        id: labelText
        Layout.preferredWidth: Math.max(bar.labelWidth, implicitWidth)
        text: bar.label
        textFormat: Text.PlainText
        font.pixelSize: 13
        elide: Text.ElideRight
        maximumLineCount: 1
        color: Theme.onSurface
    }
    Rectangle {
        objectName: "slimTrack"
        Layout.fillWidth: true
        implicitHeight: 7
        radius: 4
        color: Theme.surfaceContainerHighest
        Rectangle {
            objectName: "slimFill"
            width: parent.width * gauge.share
            height: parent.height
            radius: 4
            color: gauge.color
        }
    }
    Text {
        objectName: "slimText"
        text: gauge.usedText + " / " + gauge.limitText
        textFormat: Text.PlainText
        font.pixelSize: 13
        font.family: Theme.fontFamily
        color: Theme.onSurfaceVariant
    }
}
