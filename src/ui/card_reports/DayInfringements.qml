import QtQuick
import QtQuick.Layouts
import Corvane
import Corvane.CardReports

// The infringements of one card day on the day page; nothing while the held report is of another
// zone or has none that day.
ColumnLayout {
    id: section
    property string day
    property string tz
    objectName: "dayInfringements"
    visible: model.tiles.length > 0
    spacing: 0
    property DayInfringementsModel model: DayInfringementsModel { day: section.day; tz: section.tz }

    Text {
        Layout.fillWidth: true
        Layout.topMargin: 16
        text: Lang.tr("Нарушения")
        textFormat: Text.PlainText
        color: Theme.onSurface
        font.family: Theme.fontFamily
        font.pixelSize: Theme.titleMedium
        font.weight: Font.DemiBold
    }
    Repeater {
        model: section.model.tiles
        InfringementTile {
            required property var modelData
            Layout.fillWidth: true
            Layout.preferredHeight: implicitHeight
            item: modelData
        }
    }
}
