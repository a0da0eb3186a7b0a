import QtQuick
import Corvane
import Corvane.Dashboard

// The seven days from today: days before the weekly rest's latest start filled, its day in the
// accent with a weekend icon, days after it bare; today's cell outlined in primary.
Item {
    id: strip
    property date deadline
    readonly property alias model: days
    readonly property real spacing: 6

    implicitWidth: 360
    implicitHeight: 46

    DayStripModel {
        id: days
        deadline: strip.deadline
    }

    Row {
        spacing: strip.spacing
        Repeater {
            model: days.cells
            Rectangle {
                id: cell
                required property var modelData
                readonly property bool due: modelData.kind === "deadline"
                readonly property color accent: days.accent
                // The accent as ink for the cell as it shows on the card.
                readonly property color accentInk: Theme.ink(accent, Qt.tint(Theme.surfaceContainer, color))
                objectName: "dayCell"
                width: (strip.width - 6 * strip.spacing) / 7
                height: 46
                radius: 10
                color: due ? Qt.rgba(accent.r, accent.g, accent.b, 0.25)
                     : modelData.kind === "before" ? Theme.surfaceContainerHighest : "transparent"
                border.width: due || modelData.today ? 2 : 1
                border.color: due ? accent
                            : modelData.today ? Qt.rgba(Theme.primary.r, Theme.primary.g, Theme.primary.b, 0.7)
                            : Qt.rgba(Theme.outlineVariant.r, Theme.outlineVariant.g, Theme.outlineVariant.b, 0.4)
                Column {
                    anchors.centerIn: parent
                    Text {
                        objectName: "dayWeekday"
                        anchors.horizontalCenter: parent.horizontalCenter
                        text: cell.modelData.weekday
                        textFormat: Text.PlainText
                        font.pixelSize: 11
                        font.bold: true
                        color: cell.due ? cell.accentInk : Theme.onSurfaceVariant
                    }
                    Text {
                        objectName: "dayDate"
                        visible: !cell.due
                        anchors.horizontalCenter: parent.horizontalCenter
                        text: cell.modelData.day
                        textFormat: Text.PlainText
                        font.pixelSize: 13
                        font.weight: Font.DemiBold
                        // The days after the rest set back, yet readable on the card.
                        color: cell.modelData.kind === "before" ? Theme.onSurface
                                                                 : Theme.ink(Theme.outline, Theme.surfaceContainer)
                    }
                    Icon {
                        objectName: "dayWeekend"
                        visible: cell.due
                        anchors.horizontalCenter: parent.horizontalCenter
                        name: "weekend"
                        size: 16
                        color: cell.accentInk
                    }
                }
            }
        }
    }
}
