import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Corvane
import Corvane.Dashboard

// The limit gauges at 84, 85 and 95 %, the allowance rows, the kind row, the day strip in its
// three accents and the driver switch, as the dashboard's cards hold them.
Page {
    id: page
    objectName: "gaugesPage"
    background: Rectangle { color: Theme.surface }
    readonly property var shares: [0.84, 0.85, 0.95]
    readonly property var now: new Date()
    function hoursAhead(h) { return new Date(now.getTime() + h * 3600 * 1000) }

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

            DashCard {
                Layout.fillWidth: true
                Layout.alignment: Qt.AlignTop
                icon: "today"
                title: Lang.tr("каране днес")
                rules: function() {}
                Repeater {
                    model: page.shares
                    LimitBar {
                        required property real modelData
                        Layout.fillWidth: true
                        value: Math.round(modelData * 600)
                        limit: 600
                        marks: [540, 600]
                        labels: ["9", "10"]
                    }
                }
                LimitBar { Layout.fillWidth: true; value: 420; limit: 540; marks: [540, 600]; labels: ["9", "10"] }
                Repeater {
                    model: page.shares
                    SlimBar {
                        required property real modelData
                        Layout.fillWidth: true
                        icon: "work"
                        label: Lang.tr("Работа")
                        value: Math.round(modelData * 780)
                        limit: 780
                    }
                }
                SlimBar { Layout.fillWidth: true; icon: "coffee"; label: Lang.tr("Без пауза"); value: 65535; limit: 360 }
            }
            DashCard {
                Layout.fillWidth: true
                Layout.alignment: Qt.AlignTop
                icon: "date_range"
                title: Lang.tr("Седмица")
                Flow {
                    Layout.fillWidth: true
                    spacing: 8
                    Repeater {
                        model: page.shares
                        Donut {
                            required property real modelData
                            width: 110
                            used: Math.round(modelData * 3360)
                            limit: 3360
                            minutesLeft: 3360 - used
                            title: Lang.tr("тази седмица")
                            suffix: Lang.tr("от 56 ч")
                        }
                    }
                }
            }
            DashCard {
                Layout.fillWidth: true
                Layout.alignment: Qt.AlignTop
                icon: "toll"
                title: Lang.tr("10-ки и 9-ки")
                TokenRow {
                    Layout.fillWidth: true
                    title: Lang.tr("10 ч каране тази седмица")
                    coin: "10"
                    pill: "1 / 2"
                    pillColor: Theme.orange
                    count: 2
                    coinsLeft: 1
                    used: [Lang.tr("пн")]
                    edit: function() {}
                }
                TokenRow {
                    Layout.fillWidth: true
                    title: Lang.tr("9 ч почивки след седмичната")
                    coin: "9"
                    pill: "0 / 3"
                    pillColor: Theme.red
                    count: 3
                    coinsLeft: 0
                    used: [Lang.tr("вт"), Lang.tr("ср"), Lang.tr("пт")]
                }
                KindRow { Layout.fillWidth: true; label: Lang.tr("Почивка {time}", {time: "26:00"}); weekly: false }
            }
            DashCard {
                Layout.fillWidth: true
                Layout.alignment: Qt.AlignTop
                icon: "weekend"
                title: Lang.tr("седмична почивка")
                DayStrip { Layout.fillWidth: true; deadline: page.hoursAhead(74) }
                DayStrip { Layout.fillWidth: true; deadline: page.hoursAhead(20) }
                DayStrip { Layout.fillWidth: true; deadline: page.hoursAhead(4) }
                DriverSwitch {
                    Layout.alignment: Qt.AlignHCenter
                    selected: 0
                    names: ["IVANOV PETAR", "HRISTOV-GEORGIEV ALEKSANDAR KONSTANTINOV"]
                }
            }
        }
    }
}
