import QtQuick
import QtQuick.Layouts
import Corvane

// The direction board for the maneuver just ahead: arrow, plates and destination lines, distance.
// `board` is the guidance model's map; an empty map shows nothing. Where little width is left the
// distance moves under the arrow, so the plates and destination lines keep room.
Rectangle {
    id: root
    property var board: ({})
    readonly property bool shown: board.distance !== undefined
    readonly property bool tight: (parent ? parent.width : 400) < 260

    visible: shown
    width: Math.min(parent ? parent.width : 400, 400, content.implicitWidth + 24)
    height: shown ? content.implicitHeight + 20 : 0
    radius: 10
    color: shown ? board.color : "transparent"
    border.color: "white"
    border.width: 2.5

    GridLayout {
        id: content
        anchors.fill: parent
        anchors.margins: 10
        anchors.leftMargin: 12
        anchors.rightMargin: 12
        columns: 3
        columnSpacing: root.tight ? 8 : 10
        rowSpacing: 2
        Icon {
            objectName: "signBoardArrow"
            Layout.row: 0
            Layout.column: 0
            Layout.alignment: root.tight ? Qt.AlignHCenter | Qt.AlignTop : Qt.AlignVCenter
            name: root.board.arrow === "upLeft" ? "north_west" : root.board.arrow === "upRight" ? "north_east" : "north"
            size: root.tight ? 32 : 42
            color: "white"
        }
        ColumnLayout {
            Layout.row: 0
            Layout.column: 1
            Layout.rowSpan: root.tight ? 2 : 1
            Layout.fillWidth: true
            spacing: 4
            Flow {
                Layout.fillWidth: true
                visible: (root.board.exitPlate || "") !== "" || (root.board.refs || []).length > 0
                spacing: 6
                Rectangle {
                    objectName: "exitPlate"
                    visible: (root.board.exitPlate || "") !== ""
                    width: exitText.implicitWidth + 12
                    height: exitText.implicitHeight + 4
                    radius: 5
                    color: "white"
                    Text {
                        id: exitText
                        anchors.centerIn: parent
                        text: root.board.exitPlate || ""
                        color: "black"
                        font.family: Theme.fontFamily
                        font.pixelSize: 15
                        font.bold: true
                        textFormat: Text.PlainText
                    }
                }
                Repeater {
                    model: root.board.refs || []
                    Rectangle {
                        objectName: "refPlate"
                        width: refText.implicitWidth + 12
                        height: refText.implicitHeight + 4
                        radius: 5
                        color: "transparent"
                        border.color: "white"
                        border.width: 1.8
                        Text {
                            id: refText
                            anchors.centerIn: parent
                            text: modelData
                            color: "white"
                            font.family: Theme.fontFamily
                            font.pixelSize: 15
                            font.bold: true
                            textFormat: Text.PlainText
                        }
                    }
                }
            }
            Repeater {
                model: root.board.towards || []
                Text {
                    objectName: "towardsLine"
                    Layout.fillWidth: true
                    text: modelData
                    color: "white"
                    font.family: Theme.fontFamily
                    font.pixelSize: 20
                    font.bold: true
                    elide: Text.ElideRight
                    maximumLineCount: 1
                    textFormat: Text.PlainText
                }
            }
        }
        Text {
            objectName: "signBoardDistance"
            Layout.row: root.tight ? 1 : 0
            Layout.column: root.tight ? 0 : 2
            Layout.alignment: root.tight ? Qt.AlignHCenter | Qt.AlignTop : Qt.AlignVCenter
            text: root.board.distance || ""
            color: "white"
            font.family: Theme.fontFamily
            font.pixelSize: root.tight ? 14 : 17
            font.bold: true
            textFormat: Text.PlainText
        }
    }
}
