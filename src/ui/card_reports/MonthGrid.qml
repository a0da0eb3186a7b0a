import QtQuick
import Corvane
import Corvane.CardReports

// A month's calendar, Monday first: the weekday row, then the day cells with their marks. Only a
// day with marks reacts to a tap.
Column {
    id: grid
    property var cells: []
    signal dayTapped(string date)
    readonly property real cellWidth: width / 7

    Row {
        Repeater {
            model: CompMarks.weekdays()
            Text {
                required property string modelData
                width: grid.cellWidth
                horizontalAlignment: Text.AlignHCenter
                text: modelData
                textFormat: Text.PlainText
                color: Theme.onSurfaceVariant
                font.family: Theme.fontFamily
                font.pixelSize: 12
            }
        }
    }
    Grid {
        columns: 7
        Repeater {
            model: grid.cells
            Item {
                id: cell
                required property var modelData
                readonly property bool marked: modelData.kinds.length > 0
                objectName: modelData.date !== "" ? "cell_" + modelData.date : ""
                width: grid.cellWidth
                height: 52
                Rectangle {
                    anchors.fill: parent
                    anchors.margins: 1.5
                    visible: cell.modelData.date !== ""
                    radius: 8
                    color: cell.modelData.selected ? Theme.primaryContainer
                           : cell.marked ? Theme.surfaceContainerHighest : "transparent"
                    Behavior on color { ColorAnimation { duration: 200 } }
                    Column {
                        anchors.centerIn: parent
                        Text {
                            anchors.horizontalCenter: parent.horizontalCenter
                            text: cell.modelData.day
                            textFormat: Text.PlainText
                            color: cell.modelData.selected ? Theme.onPrimaryContainer : Theme.onSurface
                            font.family: Theme.fontFamily
                            font.pixelSize: 14
                            font.weight: cell.marked ? Font.DemiBold : Font.Normal
                        }
                        Row {
                            anchors.horizontalCenter: parent.horizontalCenter
                            height: 13
                            Repeater {
                                model: cell.modelData.kinds
                                MarkIcon {
                                    required property string modelData
                                    kind: modelData
                                    anchors.verticalCenter: parent.verticalCenter
                                }
                            }
                        }
                    }
                    MouseArea {
                        anchors.fill: parent
                        enabled: cell.marked
                        onClicked: grid.dayTapped(cell.modelData.date)
                    }
                }
            }
        }
    }
}
