import QtQuick
import QtQuick.Layouts
import Corvane.CardReports

// What the card day page shows of the day's infringements and compensations.
ColumnLayout {
    id: marks
    property string date
    property string tz
    spacing: 0
    DayInfringements { Layout.fillWidth: true; day: marks.date; tz: marks.tz }
    DayCompensations { Layout.fillWidth: true; day: marks.date; tz: marks.tz }
}
