import QtQuick
import Corvane
import Corvane.CardReports

// A totals row: the chips of the categories with infringements, or "няма нарушения".
Flow {
    id: totals
    property var view: ({})
    spacing: 6
    Text {
        visible: (totals.view.none || "") !== ""
        text: totals.view.none || ""
        textFormat: Text.PlainText
        color: Theme.onSurfaceVariant
        font.family: Theme.fontFamily
        font.pixelSize: 14
    }
    Repeater {
        model: totals.view.chips || []
        CategoryChip {
            required property var modelData
            chip: modelData
        }
    }
}
