import QtQuick
import Corvane
import Corvane.Dashboard

// The wait for the first tachograph times: a turning arc round a speedometer and a title. Only the
// arc's box follows the endless animation, which stops when the view goes.
Item {
    id: extracting
    property bool connecting: false

    implicitWidth: column.implicitWidth
    implicitHeight: column.implicitHeight

    Column {
        id: column
        anchors.centerIn: parent
        spacing: 16
        Item {
            width: 150
            height: 150
            anchors.horizontalCenter: parent.horizontalCenter
            SweepGauge {
                id: sweep
                objectName: "sweep"
                anchors.fill: parent
                color: Theme.primary
                track: Theme.surfaceContainerHighest
                NumberAnimation on phase {
                    objectName: "spin"
                    from: 0
                    to: 1
                    duration: 1600
                    loops: Animation.Infinite
                    running: extracting.visible
                }
            }
            Icon { anchors.centerIn: parent; name: "speed"; size: 64; color: Theme.primary }
        }
        Text {
            objectName: "extractingTitle"
            anchors.horizontalCenter: parent.horizontalCenter
            text: extracting.connecting ? Lang.tr("Свързвам се с тахографа…") : Lang.tr("Извличам данните от тахографа…")
            textFormat: Text.PlainText
            font.pixelSize: Theme.titleMedium
            font.weight: Font.DemiBold
            color: Theme.onSurface
        }
    }
}
