import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Corvane
import Corvane.Dashboard

// The page of the crew's second driver: the header (say the driver switch), a notice while no card
// is in slot 2, and a card with the name and, when the tachograph gives it, the two-week driving.
Flickable {
    id: page
    property QtObject service: null
    property Component header: null
    readonly property alias model: driver

    contentHeight: column.implicitHeight + 32
    clip: true

    SecondDriverModel {
        id: driver
        service: page.service
    }

    ColumnLayout {
        id: column
        x: 16
        y: 16
        width: page.width - 32
        spacing: 12

        Loader {
            objectName: "secondDriverHeader"
            active: page.header !== null
            visible: active
            Layout.alignment: Qt.AlignHCenter
            sourceComponent: page.header
        }
        Notice {
            objectName: "noCardNotice"
            visible: driver.noCard
            Layout.fillWidth: true
            icon: "credit_card_off"
            color: Theme.onSurfaceVariant
            text: Lang.tr("Няма карта в слот 2 (втори водач).")
        }
        DashCard {
            id: card
            objectName: "secondDriverCard"
            Layout.alignment: Qt.AlignHCenter
            Layout.fillWidth: true
            Layout.maximumWidth: 520
            icon: "badge"
            title: Lang.tr("Водач 2")
            rules: function() {
                Rules.show(card, Lang.tr("Водач 2"), [Lang.tr("Оставащо каране, почивки, 9-ки и 10-ки и компенсации тахографът дава по Bluetooth само за водач 1. За водач 2 ще ги добавим, щом намерим откъде се четат (при втора карта в тахографа).")])
            }
            Text {
                objectName: "secondDriverName"
                Layout.fillWidth: true
                horizontalAlignment: Text.AlignHCenter
                text: driver.name
                textFormat: Text.PlainText
                font.pixelSize: 22
                font.weight: Font.ExtraBold
                wrapMode: Text.Wrap
                color: Theme.onSurface
            }
            Donut {
                objectName: "secondDriverDonut"
                visible: driver.hasTwoWeek
                Layout.alignment: Qt.AlignHCenter
                Layout.preferredWidth: 170
                used: driver.twoWeekUsed
                limit: driver.twoWeekLimit
                minutesLeft: driver.twoWeekLeft
                title: Lang.tr("2 седмици")
                suffix: Lang.tr("от 90 ч")
            }
        }
    }
}
