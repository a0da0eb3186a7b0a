import QtQuick
import Corvane
import Corvane.Dashboard

// The hero's ring of diameter `size` with the icon, title, value and caption inside; every text
// shrinks to fit, none wraps.
Item {
    id: ring
    property real size: 250
    property string icon
    property string title
    property string value
    property string caption
    property real progress: 0
    property color color: Theme.primary
    property int ticks: 0

    width: size
    height: size
    implicitWidth: size
    implicitHeight: size

    RingGauge {
        objectName: "heroGauge"
        anchors.fill: parent
        anchors.margins: -overhang
        progress: ring.progress
        color: ring.color
        track: Theme.surfaceContainerHighest
        strokeWidth: 0.075 * ring.size
        ticks: ring.ticks
    }
    Item {
        anchors.fill: parent
        anchors.margins: 0.16 * ring.size
        Column {
            width: parent.width
            anchors.verticalCenter: parent.verticalCenter
            Icon {
                anchors.horizontalCenter: parent.horizontalCenter
                name: ring.icon
                size: 0.11 * ring.size
                color: ring.color
            }
            Text {
                objectName: "heroTitle"
                width: parent.width
                horizontalAlignment: Text.AlignHCenter
                text: ring.title
                textFormat: Text.PlainText
                font.pixelSize: 12
                font.bold: true
                font.letterSpacing: 1.2
                fontSizeMode: Text.HorizontalFit
                minimumPixelSize: 6
                color: Theme.onSurfaceVariant
            }
            Text {
                objectName: "heroValue"
                width: parent.width
                horizontalAlignment: Text.AlignHCenter
                text: ring.value
                textFormat: Text.PlainText
                font.pixelSize: 0.24 * ring.size
                font.weight: Font.ExtraBold
                lineHeight: 1.05
                fontSizeMode: Text.HorizontalFit
                minimumPixelSize: 8
                color: Theme.onSurface
            }
            Text {
                objectName: "heroCaption"
                width: parent.width
                horizontalAlignment: Text.AlignHCenter
                text: ring.caption
                textFormat: Text.PlainText
                font.pixelSize: 0.055 * ring.size
                fontSizeMode: Text.HorizontalFit
                minimumPixelSize: 6
                color: Theme.onSurfaceVariant
            }
        }
    }
}
