import QtQuick
import QtQuick.Layouts
import Corvane
import Corvane.Navigation

// The traffic pill at the foot of the map: the next heavy or slow traffic and the next road works.
Item {
    id: root
    property var pill // TrafficPillModel

    visible: pill && pill.shown
    implicitHeight: visible ? card.height : 0
    height: implicitHeight

    Rectangle { // shadow of elevation 4
        x: card.x
        y: card.y + 3
        width: card.width
        height: card.height
        radius: card.radius
        color: Qt.rgba(0, 0, 0, 0.25)
    }
    Rectangle {
        id: card
        width: root.width
        height: rows.implicitHeight + 20
        radius: 24
        color: "white"
        ColumnLayout {
            id: rows
            x: 16
            y: 10
            width: card.width - 32
            spacing: 6
            Repeater {
                model: root.pill ? root.pill.rowModel : null
                NavBannerRow {
                    required property var modelData
                    required property int index
                    objectName: "trafficRow_" + index
                    Layout.fillWidth: true
                    icons: modelData.icons
                    title: modelData.title
                    subtitle: modelData.subtitle
                }
            }
        }
    }
}
