import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Corvane
import Corvane.Dashboard
import Corvane.CardActivity

// The dashboard's building blocks, the extracting view and the activity swatches on one page.
Page {
    id: page
    objectName: "partsPage"
    background: Rectangle { color: Theme.surface }

    Flickable {
        anchors.fill: parent
        contentHeight: grid.implicitHeight + 32
        GridLayout {
            id: grid
            x: 16
            y: 16
            width: page.width - 32
            columns: page.width >= 900 ? 2 : 1
            columnSpacing: 16
            rowSpacing: 12

            ColumnLayout {
                Layout.fillWidth: true
                Layout.alignment: Qt.AlignTop
                spacing: 12
                DashCard {
                    Layout.fillWidth: true
                    icon: "today"
                    title: Lang.tr("каране днес")
                    rules: function() {}
                    BigFigure {
                        Layout.fillWidth: true
                        value: "3:10"
                        caption: Lang.tr("каране днес")
                        color: Theme.green
                        side: "5:50 / 9:00"
                    }
                    IconLine { Layout.fillWidth: true; icon: "hotel"; text: Lang.tr("почивка {time}", {time: "11:00"}) }
                }
                DashCard {
                    Layout.fillWidth: true
                    icon: "local_shipping"
                    title: "CB 1234 AB"
                    BigFigure {
                        Layout.fillWidth: true
                        value: "24:00 00:00 24:00 00:00 24:00"
                        caption: Lang.tr("СЕДМИЧНА ПОЧИВКА")
                        pill: Lang.tr("редовна 45 ч")
                        pillColor: Theme.orange
                    }
                    Flow {
                        Layout.fillWidth: true
                        spacing: 8
                        Plate { text: "CB 1234 AB" }
                        Stat { icon: "speed"; value: "412"; label: "km" }
                        Pill { text: Lang.tr("компенсация"); color: Theme.blue; icon: "restore" }
                        Pill { text: Lang.tr("{h} ч", {h: 9}); color: Theme.red }
                    }
                }
                Notice { Layout.fillWidth: true; icon: "bluetooth_disabled"; color: Theme.red; text: Lang.tr("Тахографът не е свързан"); action: Lang.tr("Как?"); tap: function() {} }
                Notice { Layout.fillWidth: true; icon: "info"; color: Theme.blue; text: Lang.tr("Чакам данни от тахографа…"); tap: function() {} }
                Notice { Layout.fillWidth: true; icon: "check_circle"; color: Theme.green; text: Lang.tr("Готово") }
            }
            ColumnLayout {
                Layout.fillWidth: true
                Layout.alignment: Qt.AlignTop
                spacing: 16
                Flow {
                    Layout.fillWidth: true
                    spacing: 10
                    Repeater {
                        model: ["driving", "work", "availability", "rest", "unknown", "none"]
                        Row {
                            spacing: 4
                            ActivitySwatch { kind: modelData; size: 22 }
                            ActivitySwatch { kind: modelData; manual: true; size: 22 }
                        }
                    }
                }
                Extracting { Layout.alignment: Qt.AlignHCenter; connecting: false }
            }
        }
    }
}
