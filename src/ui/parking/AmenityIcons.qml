import QtQuick
import QtQuick.Controls
import Corvane
import Corvane.Parking

// The amenities of a place in amenity order: icons with their label as tooltip (compact), or
// rounded chips with icon and label. `amenities` is a list of amenity keys.
Flow {
    id: root
    property var amenities: []
    property bool compact: false

    readonly property var items: ParkingUi.amenityItems(amenities)
    // Flow has one spacing; a compact row is cut by 2 px so that rows stand 2 px apart.
    spacing: compact ? 4 : 6

    Repeater {
        model: root.items
        delegate: Item {
            id: entry
            required property var modelData
            width: root.compact ? 20 : chip.width
            height: root.compact ? 18 : chip.height

            Icon {
                visible: root.compact
                name: entry.modelData.icon
                size: 20
                color: Theme.onSurfaceVariant
                HoverHandler { id: hover }
                ToolTip.visible: hover.hovered
                ToolTip.text: entry.modelData.label
            }
            Rectangle {
                id: chip
                visible: !root.compact
                radius: 14
                height: 28
                width: chipRow.implicitWidth + 20
                color: Theme.surfaceContainerHighest
                border.color: Theme.outlineVariant
                Row {
                    id: chipRow
                    anchors.centerIn: parent
                    spacing: 6
                    Icon {
                        name: entry.modelData.icon
                        size: 18
                        color: Theme.primary
                        anchors.verticalCenter: parent.verticalCenter
                    }
                    Text {
                        text: entry.modelData.label
                        font.family: Theme.fontFamily
                        font.pointSize: 13
                        color: Theme.onSurface
                        textFormat: Text.PlainText
                        anchors.verticalCenter: parent.verticalCenter
                    }
                }
            }
        }
    }
}
