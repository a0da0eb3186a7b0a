import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Corvane

// The route's points: the via points in driving order, which the driver removes or puts in a new
// order, the destination below them and the button that adds a point (the sheet finishes with
// "add"). Layout only: the navigation screen's PointsSheetModel decides.
BottomSheet {
    id: sheet
    objectName: "pointsSheet"
    property var points: null
    maxHeightRatio: 0.8

    Column {
        width: sheet.width
        spacing: 8

        Text {
            x: 20
            width: parent.width - 40
            text: Lang.tr("Точки по маршрута")
            color: Theme.onSurface
            font.family: Theme.fontFamily
            font.pixelSize: 20
            font.bold: true
            textFormat: Text.PlainText
        }
        Text {
            objectName: "pointsHint"
            x: 20
            width: parent.width - 40
            visible: sheet.points !== null && sheet.points.hint !== ""
            text: sheet.points ? sheet.points.hint : ""
            color: Theme.onSurfaceVariant
            font.family: Theme.fontFamily
            font.pixelSize: 13
            wrapMode: Text.WordWrap
            textFormat: Text.PlainText
        }
        ReorderableList {
            id: list
            objectName: "pointsList"
            width: parent.width
            height: Math.min(contentHeight, Math.max(rowHeight, sheet.maxHeight - 250))
            rows: sheet.opened || sheet.visible ? sheet.points : null
            rowHeight: 64
            titleLines: 2
            handles: sheet.points !== null && sheet.points.reorderable
            longPressDrag: sheet.points !== null && sheet.points.reorderable
            onDraggingChanged: if (sheet.points) sheet.points.setDragging(dragging)
            onReordered: (from, to) => sheet.points.reorder(from, to)
            leading: Component {
                Rectangle { // a picked point's number, or the road stop's icon on green
                    id: circle
                    readonly property var via: parent ? parent.row : null
                    readonly property bool roadStop: via ? via.roadStop : false
                    readonly property string number: via ? via.number : ""
                    readonly property var stopIcon: via ? via.stopIcon : ({})
                    objectName: "pointBadge-" + (via ? via.title : "")
                    width: 36
                    height: 36
                    radius: 18
                    color: roadStop ? "#2E7D32" : "#EF6C00"
                    Text {
                        anchors.centerIn: parent
                        visible: !circle.roadStop
                        text: circle.number
                        color: "white"
                        font.family: Theme.fontFamily
                        font.pixelSize: 15
                        font.bold: true
                        textFormat: Text.PlainText
                    }
                    StopIcon { // the road stop's own icon
                        visible: circle.roadStop
                        anchors.centerIn: parent
                        stop: circle.stopIcon
                        size: 24
                    }
                }
            }
            trailing: Component {
                ToolButton {
                    readonly property var via: parent ? parent.row : null
                    objectName: "removePoint-" + (via ? via.title : "")
                    width: 40
                    height: 40
                    contentItem: Icon { name: "close"; color: Theme.onSurfaceVariant }
                    ToolTip.visible: hovered
                    ToolTip.text: Lang.tr("Махни точката")
                    onClicked: sheet.points.remove(parent.rowIndex)
                }
            }
        }
        RowLayout { // the destination, last
            objectName: "pointsDestination"
            x: 16
            width: parent.width - 32
            height: 64
            spacing: 12
            Rectangle {
                width: 36
                height: 36
                radius: 18
                color: "#D32F2F"
                Icon { anchors.centerIn: parent; name: "flag"; size: 20; color: "white" }
            }
            Column {
                Layout.fillWidth: true
                Text {
                    width: parent.width
                    text: sheet.points ? sheet.points.destinationTitle : ""
                    color: Theme.onSurface
                    font.family: Theme.fontFamily
                    font.pixelSize: 16
                    wrapMode: Text.Wrap
                    maximumLineCount: 2
                    elide: Text.ElideRight
                    textFormat: Text.PlainText
                }
                Text {
                    width: parent.width
                    text: sheet.points ? sheet.points.destinationSubtitle : ""
                    color: Theme.onSurfaceVariant
                    font.family: Theme.fontFamily
                    font.pixelSize: 13
                    elide: Text.ElideRight
                    textFormat: Text.PlainText
                }
            }
        }
        BusyButton {
            objectName: "pointsAdd"
            x: 16
            width: parent.width - 32
            height: 48
            iconName: "add_location_alt"
            text: Lang.tr("Добави точка")
            onClicked: sheet.finish("add")
        }
        Item { width: 1; height: 8 }
    }
}
