import QtQuick
import QtQuick.Controls
import Corvane

// A dialog for picking a range of days between `minimumDate` and `maximumDate`: the first tap
// chooses the first day, the next the last (a tap before the first starts again). openWith(first,
// last) opens it on a range (or none); "Запази" hands picked(first, last) on as local midnights,
// a one-day range when only the first day was chosen. Cancelling picks nothing.
Popup {
    id: dialog
    property string helpText
    property alias minimumDate: month.minimumDate
    property alias maximumDate: month.maximumDate
    signal picked(var first, var last)

    // A date from C++ is the start of its day in UTC; hand it on as the local start of that day.
    function localDay(d) { return new Date(d.getUTCFullYear(), d.getUTCMonth(), d.getUTCDate()) }
    function dayText(d) { return Qt.formatDate(localDay(d), "dd.MM.yyyy") }
    function valid(d) { return d !== undefined && d !== null && !isNaN(d.getTime()) }
    // first and last as given by C++ (invalid or missing: no range yet).
    function openWith(first, last) {
        month.setRange(valid(first) ? localDay(first) : new Date(NaN), valid(last) ? localDay(last) : new Date(NaN))
        if (!valid(first)) {
            const end = month.maximumDate
            if (valid(end))
                month.showMonth(end.getUTCFullYear(), end.getUTCMonth() + 1)
        }
        open()
    }

    parent: Overlay.overlay
    modal: true
    focus: true
    readonly property PopupFocus focusReturn: PopupFocus { popup: dialog }
    dim: true
    Overlay.modal: Rectangle { color: Qt.rgba(0, 0, 0, 0.5) }
    anchors.centerIn: parent
    width: Math.min(360, parent ? parent.width - 32 : 360)
    padding: 16
    background: Rectangle { radius: 24; color: Theme.surfaceContainerHigh }

    CalendarMonth { id: month }

    contentItem: Column {
        spacing: 8
        Text {
            text: dialog.helpText
            color: Theme.onSurfaceVariant
            font.family: Theme.fontFamily
            font.pixelSize: 13
            textFormat: Text.PlainText
        }
        Text {
            objectName: "rangeText"
            width: parent.width
            text: {
                const first = month.selectedDate
                if (!first || isNaN(first.getTime()))
                    return "–"
                const last = month.rangeEnd
                return dialog.dayText(first) + " – " + (last && !isNaN(last.getTime()) ? dialog.dayText(last) : "…")
            }
            color: Theme.onSurface
            font.family: Theme.fontFamily
            font.pixelSize: 22
            textFormat: Text.PlainText
        }
        Item {
            width: parent.width
            height: 44
            Text {
                anchors.left: parent.left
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
                        objectName: modelData.back ? "previousMonth" : "nextMonth"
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
            Repeater {
                model: month.weekdayNames
                delegate: Text {
                    required property string modelData
                    width: grid.width / 7
                    height: 28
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
                    required property bool inRange
                    required property bool today
                    readonly property bool ends: selected || (inRange && month.rangeEnd
                                                              && cell.date.getTime() === month.rangeEnd.getTime())
                    objectName: "calendarDay_" + day
                    width: grid.width / 7
                    height: 40
                    visible: inMonth
                    enabled: selectable
                    onClicked: month.selectInRange(cell.date)
                    background: Item {
                        Rectangle {
                            anchors.verticalCenter: parent.verticalCenter
                            width: parent.width
                            height: 36
                            visible: cell.inRange
                            color: Qt.rgba(Theme.primary.r, Theme.primary.g, Theme.primary.b, 0.18)
                        }
                        Rectangle {
                            anchors.centerIn: parent
                            width: 36
                            height: 36
                            radius: 18
                            color: cell.ends ? Theme.primary : "transparent"
                            border.width: cell.today && !cell.ends ? 1 : 0
                            border.color: Theme.primary
                        }
                    }
                    contentItem: Text {
                        text: cell.day
                        horizontalAlignment: Text.AlignHCenter
                        verticalAlignment: Text.AlignVCenter
                        color: cell.ends ? Theme.onPrimary : cell.today ? Theme.primary : Theme.onSurface
                        opacity: cell.enabled ? 1 : 0.38
                        font.family: Theme.fontFamily
                        font.pixelSize: 14
                        textFormat: Text.PlainText
                    }
                }
            }
        }
        Row {
            anchors.right: parent.right
            spacing: 8
            Button {
                objectName: "rangeCancel"
                flat: true
                text: Lang.tr("Отказ")
                onClicked: dialog.close()
            }
            Button {
                objectName: "rangeSave"
                flat: true
                enabled: month.selectedDate && !isNaN(month.selectedDate.getTime())
                text: Lang.tr("Запази")
                onClicked: {
                    const first = month.selectedDate
                    const last = month.rangeEnd && !isNaN(month.rangeEnd.getTime()) ? month.rangeEnd : first
                    dialog.close()
                    dialog.picked(dialog.localDay(first), dialog.localDay(last))
                }
            }
        }
    }
}
