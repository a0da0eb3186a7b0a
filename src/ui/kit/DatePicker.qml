import QtQuick
import QtQuick.Controls
import Corvane

// A month calendar for picking one day between `minimumDate` and `maximumDate` (either may be
// left unset). picked(date) when the driver taps a day that may be chosen; the date is that day's
// local midnight.
Item {
    id: picker
    property alias minimumDate: month.minimumDate
    property alias maximumDate: month.maximumDate
    property alias selectedDate: month.selectedDate
    signal picked(var date)

    function showMonthOf(d) { month.showMonth(d.getFullYear(), d.getMonth() + 1) }

    implicitWidth: 7 * 44
    implicitHeight: header.height + weekdays.height + grid.height + 8

    CalendarMonth { id: month }

    Item {
        id: header
        width: parent.width
        height: 48
        Text {
            anchors.left: parent.left
            anchors.leftMargin: 12
            anchors.verticalCenter: parent.verticalCenter
            text: month.title
            color: Theme.onSurfaceVariant
            font.family: Theme.fontFamily
            font.pixelSize: 14
            font.weight: Font.Medium
            textFormat: Text.PlainText
        }
        Row {
            anchors.right: parent.right
            anchors.verticalCenter: parent.verticalCenter
            Repeater {
                model: [{ icon: "chevron_left", back: true }, { icon: "chevron_right", back: false }]
                delegate: AbstractButton {
                    required property var modelData
                    width: 44
                    height: 44
                    enabled: modelData.back ? month.canGoBack : month.canGoForward
                    onClicked: modelData.back ? month.previousMonth() : month.nextMonth()
                    contentItem: Icon {
                        name: parent.modelData.icon
                        color: Theme.onSurfaceVariant
                        opacity: parent.enabled ? 1 : 0.3
                    }
                    background: Item {}
                }
            }
        }
    }

    Row {
        id: weekdays
        anchors.top: header.bottom
        width: parent.width
        height: 32
        Repeater {
            model: month.weekdayNames
            delegate: Text {
                required property string modelData
                width: picker.width / 7
                height: 32
                text: modelData
                horizontalAlignment: Text.AlignHCenter
                verticalAlignment: Text.AlignVCenter
                color: Theme.onSurface
                font.family: Theme.fontFamily
                font.pixelSize: 12
                textFormat: Text.PlainText
            }
        }
    }

    Grid {
        id: grid
        anchors.top: weekdays.bottom
        columns: 7
        width: parent.width
        Repeater {
            model: month
            delegate: AbstractButton {
                id: cell
                required property var date
                required property int day
                required property bool inMonth
                required property bool selectable
                required property bool selected
                required property bool today
                width: picker.width / 7
                height: 40
                visible: inMonth
                enabled: selectable
                // Handed on as local midnight: a date from the model is midnight UTC, which
                // reads as the day before west of Greenwich.
                onClicked: if (month.select(cell.date)) picker.picked(new Date(month.year, month.month - 1, cell.day))
                background: Rectangle {
                    anchors.centerIn: parent
                    width: 36
                    height: 36
                    radius: 18
                    color: cell.selected ? Theme.primary : "transparent"
                    border.width: cell.today && !cell.selected ? 1 : 0
                    border.color: Theme.primary
                }
                contentItem: Text {
                    text: cell.day
                    horizontalAlignment: Text.AlignHCenter
                    verticalAlignment: Text.AlignVCenter
                    color: cell.selected ? Theme.onPrimary : cell.today ? Theme.primary : Theme.onSurface
                    opacity: cell.enabled ? 1 : 0.38
                    font.family: Theme.fontFamily
                    font.pixelSize: 14
                    textFormat: Text.PlainText
                }
            }
        }
    }
}
