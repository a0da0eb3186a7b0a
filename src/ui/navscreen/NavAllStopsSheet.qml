import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Corvane
import Corvane.Navigation

// Every road stop ahead in a tall sheet: the driving time left, a search over names, kinds,
// addresses, food and fuel, the food and fuel filters, and a row per stop; live while open.
// Layout only: AllStopsModel decides.
BottomSheet {
    id: sheet
    property alias screen: all.screen
    signal stopTapped(string stopId)
    maxHeightRatio: 0.92

    AllStopsModel {
        id: all
        active: sheet.visible
    }
    onAboutToShow: search.text = ""

    ColumnLayout {
        width: sheet.width
        height: sheet.maxHeight - 28
        spacing: 8

        RowLayout { // title, count and close
            Layout.fillWidth: true
            Layout.leftMargin: 20
            Layout.rightMargin: 8
            spacing: 8
            Text {
                Layout.fillWidth: true
                text: Lang.tr("Паркинги по маршрута")
                color: Theme.onSurface
                font.family: Theme.fontFamily
                font.pixelSize: 20
                font.bold: true
                elide: Text.ElideRight
                textFormat: Text.PlainText
            }
            Text {
                objectName: "allStopsCount"
                text: String(all.count)
                color: Theme.onSurfaceVariant
                font.family: Theme.fontFamily
                font.pixelSize: 16
                textFormat: Text.PlainText
            }
            ToolButton {
                objectName: "allStopsClose"
                icon.width: 22
                contentItem: Icon { name: "close"; size: 22; color: Theme.onSurface }
                ToolTip.visible: hovered
                ToolTip.text: Lang.tr("Затвори")
                onClicked: sheet.close()
            }
        }

        Rectangle { // the driving time left, or why there is no advice
            objectName: "allStopsInfo"
            Layout.fillWidth: true
            Layout.leftMargin: 16
            Layout.rightMargin: 16
            implicitHeight: infoRow.implicitHeight + 20
            radius: 12
            color: Theme.surfaceContainerHighest
            RowLayout {
                id: infoRow
                anchors.fill: parent
                anchors.margins: 10
                spacing: 10
                Icon {
                    name: all.linked ? "timer" : "bluetooth_disabled"
                    size: 20
                    color: Theme.onSurfaceVariant
                }
                Text {
                    objectName: "allStopsBudget"
                    Layout.fillWidth: true
                    text: all.linked ? "<b>" + escaped(all.budgetText) + "</b>&nbsp;&nbsp;" + escaped(all.budgetReason)
                                     : escaped(all.budgetText)
                    color: Theme.onSurface
                    wrapMode: Text.WordWrap
                    font.family: Theme.fontFamily
                    font.pixelSize: 14
                    textFormat: Text.StyledText
                    function escaped(t) { return t.replace(/&/g, "&amp;").replace(/</g, "&lt;").replace(/>/g, "&gt;") }
                }
            }
        }

        TextField { // the search
            id: search
            objectName: "allStopsSearch"
            Layout.fillWidth: true
            Layout.leftMargin: 16
            Layout.rightMargin: 16
            leftPadding: 40
            rightPadding: 40
            placeholderText: Lang.tr("Търси по име, вид, храна…")
            EnterKey.type: Qt.EnterKeySearch
            font.family: Theme.fontFamily
            onTextChanged: all.query = text
            Icon {
                anchors.left: parent.left
                anchors.leftMargin: 10
                anchors.verticalCenter: parent.verticalCenter
                name: "search"
                size: 20
                color: Theme.onSurfaceVariant
            }
            ToolButton {
                objectName: "allStopsClear"
                visible: search.text !== ""
                anchors.right: parent.right
                anchors.verticalCenter: parent.verticalCenter
                contentItem: Icon { name: "clear"; size: 20; color: Theme.onSurfaceVariant }
                onClicked: search.text = ""
            }
        }

        Row { // the filters
            Layout.leftMargin: 16
            spacing: 8
            Chip {
                objectName: "allStopsFood"
                checkable: true
                checkMark: false
                checked: all.food
                iconName: "restaurant"
                text: Lang.tr("Храна")
                onToggled: all.food = checked
            }
            Chip {
                objectName: "allStopsFuel"
                checkable: true
                checkMark: false
                checked: all.fuel
                iconName: "local_gas_station"
                text: Lang.tr("Гориво")
                onToggled: all.fuel = checked
            }
        }

        Item { // the loading bar's place
            Layout.fillWidth: true
            implicitHeight: 2
            ProgressBar {
                objectName: "allStopsLoading"
                visible: all.loading
                anchors.fill: parent
                indeterminate: true
            }
        }

        ListView {
            id: list
            objectName: "allStopsList"
            Layout.fillWidth: true
            Layout.fillHeight: true
            clip: true
            model: all.rows
            delegate: ItemDelegate {
                id: row
                required property var modelData
                required property int index
                objectName: "allStopsRow_" + index
                width: list.width
                opacity: modelData.dimmed ? 0.55 : 1
                leftPadding: 16
                rightPadding: 16
                topPadding: 10
                bottomPadding: 10
                onClicked: {
                    sheet.close()
                    sheet.stopTapped(modelData.id)
                }
                Rectangle { // a thin divider indented past the icons
                    visible: row.index < list.count - 1
                    anchors.bottom: parent.bottom
                    x: 72
                    width: parent.width - 72
                    height: 1
                    color: Theme.outlineVariant
                }
                contentItem: RowLayout {
                    spacing: 16
                    StopIcon {
                        Layout.alignment: Qt.AlignTop
                        stop: row.modelData.icon
                        size: 40
                    }
                    ColumnLayout {
                        Layout.fillWidth: true
                        spacing: 2
                        RowText {
                            text: row.modelData.name
                            font.bold: true
                            font.pixelSize: 15
                        }
                        RowText {
                            text: row.modelData.kindText
                            color: Theme.onSurfaceVariant
                        }
                        Rectangle {
                            visible: row.modelData.badge !== ""
                            Layout.topMargin: 2
                            implicitWidth: badge.implicitWidth + 10
                            implicitHeight: badge.implicitHeight + 4
                            radius: 5
                            color: row.modelData.badgeColor
                            Text {
                                id: badge
                                anchors.centerIn: parent
                                text: row.modelData.badge
                                color: row.modelData.badgeInk
                                font.family: Theme.fontFamily
                                font.pixelSize: 11
                                font.bold: true
                                textFormat: Text.PlainText
                            }
                        }
                    }
                    ColumnLayout {
                        Layout.alignment: Qt.AlignTop
                        spacing: 2
                        RowText {
                            horizontalAlignment: Text.AlignRight
                            text: row.modelData.distance
                            font.bold: true
                            font.pixelSize: 15
                        }
                        RowText {
                            horizontalAlignment: Text.AlignRight
                            text: row.modelData.arrival
                            color: Theme.onSurfaceVariant
                        }
                        RowText {
                            horizontalAlignment: Text.AlignRight
                            text: row.modelData.after
                            color: Theme.onSurfaceVariant
                        }
                    }
                }
            }

            Text { // an empty list
                objectName: "allStopsEmpty"
                visible: list.count === 0
                anchors.centerIn: parent
                width: parent.width - 48
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.WordWrap
                text: all.emptyText
                color: Theme.onSurfaceVariant
                font.family: Theme.fontFamily
                font.pixelSize: 15
                textFormat: Text.PlainText
            }
        }
    }

    component RowText: Text {
        Layout.fillWidth: true
        color: Theme.onSurface
        font.family: Theme.fontFamily
        font.pixelSize: 13
        elide: Text.ElideRight
        maximumLineCount: 1
        textFormat: Text.PlainText
    }
}
