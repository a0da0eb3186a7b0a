import QtQuick
import QtQuick.Layouts
import Corvane
import Corvane.Dashboard

// Used minutes against a limit as a ring with `minutesLeft` in its centre, a title and
// "used suffix" under it. The ring is as wide as the donut, at most 150.
ColumnLayout {
    id: donut
    property int used: 0
    property int limit: 0
    property int minutesLeft: 0
    property string title
    property string suffix
    readonly property real side: Math.min(width > 0 ? width : implicitWidth, 150)

    implicitWidth: 150
    spacing: 4

    GaugeModel {
        id: gauge
        used: donut.used
        limit: donut.limit
        left: donut.minutesLeft
        primary: Theme.primary
    }

    Item {
        objectName: "donutSquare"
        Layout.alignment: Qt.AlignHCenter
        Layout.preferredWidth: donut.side
        Layout.preferredHeight: donut.side
        RingGauge {
            objectName: "donutRing"
            anchors.fill: parent
            anchors.margins: -overhang
            progress: gauge.share
            color: gauge.color
            track: Theme.surfaceContainerHighest
            strokeWidth: 0.09 * donut.side
        }
        Column {
            anchors.fill: parent
            anchors.margins: 0.18 * donut.side
            topPadding: (height - implicitHeight) / 2
            Text {
                objectName: "donutLeft"
                width: parent.width
                horizontalAlignment: Text.AlignHCenter
                text: gauge.leftText
                textFormat: Text.PlainText
                font.pixelSize: Math.max(1, 0.2 * donut.side)
                font.weight: Font.ExtraBold
                fontSizeMode: Text.HorizontalFit
                minimumPixelSize: 6
                color: Theme.onSurface
            }
            Text {
                width: parent.width
                horizontalAlignment: Text.AlignHCenter
                text: Lang.tr("остават")
                textFormat: Text.PlainText
                font.pixelSize: Math.max(1, 0.08 * donut.side)
                fontSizeMode: Text.HorizontalFit
                minimumPixelSize: 6
                color: Theme.onSurfaceVariant
            }
        }
    }
    Text {
        objectName: "donutTitle"
        Layout.alignment: Qt.AlignHCenter
        text: donut.title
        textFormat: Text.PlainText
        font.pixelSize: 13
        font.weight: Font.DemiBold
        color: Theme.onSurface
    }
    Text {
        objectName: "donutUsed"
        Layout.alignment: Qt.AlignHCenter
        text: gauge.usedText + " " + donut.suffix
        textFormat: Text.PlainText
        font.pixelSize: 12
        color: Theme.onSurfaceVariant
    }
}
