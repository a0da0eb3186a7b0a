import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Corvane
import Corvane.Dashboard

// The truck card: the plate and the driver, the figures of the vehicle and where it is.
DashCard {
    id: truck
    objectName: "truckCard"
    property var card: ({})
    property QtObject vm: null
    signal showMap()
    icon: "local_shipping"
    title: card.title || ""

    RowLayout {
        Layout.fillWidth: true
        spacing: 12
        Plate { objectName: "truckPlate"; text: truck.card.plate || "" }
        Icon { name: "badge"; size: 18; color: Theme.onSurfaceVariant }
        Text {
            objectName: "truckDriver"
            Layout.fillWidth: true
            text: truck.card.driver || ""
            textFormat: Text.PlainText
            font.bold: true
            font.pixelSize: 15
            elide: Text.ElideRight
            maximumLineCount: 1
            color: Theme.onSurface
        }
    }
    Flow {
        Layout.fillWidth: true
        spacing: 8
        Repeater {
            model: truck.card.stats || []
            Stat {
                required property var modelData
                objectName: "stat_" + modelData.icon
                icon: modelData.icon
                value: modelData.value
                label: modelData.unit
                MouseArea {
                    anchors.fill: parent
                    enabled: modelData.action === "dayKm"
                    cursorShape: enabled ? Qt.PointingHandCursor : Qt.ArrowCursor
                    onClicked: truck.vm.openDayKm(truck)
                }
            }
        }
    }
    RowLayout {
        Layout.fillWidth: true
        spacing: 8
        Icon { name: "place"; size: 18; color: Theme.onSurfaceVariant }
        Text {
            objectName: "truckPlace"
            Layout.fillWidth: true
            text: truck.card.place || ""
            textFormat: Text.PlainText
            font.pixelSize: 13
            color: Theme.onSurfaceVariant
            wrapMode: Text.Wrap
            maximumLineCount: 2
            elide: Text.ElideRight
        }
        ToolButton {
            objectName: "truckMapButton"
            visible: !!truck.card.mapButton
            implicitWidth: 40
            implicitHeight: 40
            background: Rectangle { radius: 20; color: Theme.secondaryContainer }
            contentItem: Icon { name: "map"; size: 20; color: Theme.onSecondaryContainer }
            ToolTip.visible: hovered
            ToolTip.text: Lang.tr("Покажи на картата")
            onClicked: truck.showMap()
        }
    }
}
