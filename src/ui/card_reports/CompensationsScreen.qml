import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Corvane
import Corvane.CardActivity
import Corvane.CardReports

// The compensation calendar of one driver card: the summary, a month's calendar with its marks,
// the month's figures and one card per compensation of the month or of the selected day. Layout
// only; CompensationsViewModel decides every text and state.
Page {
    id: page
    objectName: "compensationsPage"
    property string day
    property CompensationsViewModel model: CompensationsViewModel {}

    title: Lang.tr("Компенсации")
    background: Rectangle { color: Theme.surface }
    Component.onCompleted: page.model.start(page.day)

    header: ToolBar {
        background: Rectangle { color: Theme.surface }
        RowLayout {
            anchors.fill: parent
            ToolButton {
                objectName: "back"
                contentItem: Icon { name: "arrow_back" }
                onClicked: Navigator.pop()
            }
            Label {
                Layout.fillWidth: true
                text: page.title
                textFormat: Text.PlainText
                elide: Text.ElideRight
                font.pixelSize: Theme.titleLarge
                color: Theme.onSurface
            }
            ToolButton {
                objectName: "cardButton"
                visible: page.model.showCardButton
                contentItem: Icon { name: "badge" }
                ToolTip.visible: hovered
                ToolTip.text: Lang.tr("Карта")
                onClicked: cardSheet.open()
            }
            ToolButton {
                objectName: "zoneButton"
                contentItem: Icon { name: "schedule" }
                ToolTip.visible: hovered
                ToolTip.text: Lang.tr("Време")
                onClicked: page.model.chooseZone(page)
            }
        }
    }

    component Muted: Label {
        Layout.fillWidth: true
        visible: text !== ""
        textFormat: Text.PlainText
        wrapMode: Text.Wrap
        color: Theme.onSurfaceVariant
    }

    Flickable {
        id: body
        objectName: "compensationsBody"
        anchors.fill: parent
        contentWidth: width
        contentHeight: column.implicitHeight + 24
        clip: true

        ColumnLayout {
            id: column
            width: body.width
            spacing: 8
            ProgressBar {
                objectName: "loadingBar"
                Layout.fillWidth: true
                Layout.preferredHeight: 2
                indeterminate: true
                opacity: page.model.loading ? 1 : 0
            }
            ColumnLayout {
                Layout.fillWidth: true
                Layout.leftMargin: 16
                Layout.rightMargin: 16
                spacing: 8
                Muted { objectName: "holderLine"; text: page.model.holderLine; elide: Text.ElideRight }
                Summary {
                    objectName: "summary"
                    Layout.fillWidth: true
                    visible: page.model.hasSummary
                    view: page.model.summary
                }
                RowLayout {
                    Layout.fillWidth: true
                    visible: page.model.hasMonth
                    ToolButton {
                        objectName: "olderMonth"
                        enabled: page.model.canOlder
                        contentItem: Icon { name: "chevron_left"; opacity: parent.enabled ? 1 : 0.38 }
                        ToolTip.visible: hovered
                        ToolTip.text: Lang.tr("По-стар месец")
                        onClicked: page.model.older()
                    }
                    Button {
                        objectName: "monthButton"
                        Layout.fillWidth: true
                        flat: true
                        text: page.model.monthTitle
                        font.pixelSize: Theme.titleMedium
                        font.capitalization: Font.MixedCase
                        onClicked: monthSheet.open()
                    }
                    ToolButton {
                        objectName: "newerMonth"
                        enabled: page.model.canNewer
                        contentItem: Icon { name: "chevron_right"; opacity: parent.enabled ? 1 : 0.38 }
                        ToolTip.visible: hovered
                        ToolTip.text: Lang.tr("По-нов месец")
                        onClicked: page.model.newer()
                    }
                }
                Label {
                    objectName: "zoneLine"
                    Layout.fillWidth: true
                    text: page.model.zoneLine
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    font.pixelSize: 12
                    color: page.model.offline ? Theme.error : Theme.onSurfaceVariant
                }
                Muted {
                    objectName: "emptyMessage"
                    Layout.margins: 16
                    horizontalAlignment: Text.AlignHCenter
                    text: page.model.emptyMessage
                }
                MonthGrid {
                    objectName: "monthGrid"
                    Layout.fillWidth: true
                    visible: page.model.showCalendar
                    cells: page.model.cells
                    onDayTapped: (date) => page.model.toggleDay(date)
                }
                Legend {
                    Layout.fillWidth: true
                    visible: page.model.showCalendar
                }
                Label {
                    objectName: "monthTotals"
                    Layout.fillWidth: true
                    Layout.minimumHeight: 8
                    visible: page.model.showCalendar
                    text: page.model.monthTotals
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    font.weight: Font.DemiBold
                    color: Theme.onSurface
                }
                RowLayout {
                    Layout.fillWidth: true
                    visible: page.model.showCalendar && page.model.dayHeading !== ""
                    Label {
                        objectName: "dayHeading"
                        Layout.fillWidth: true
                        text: page.model.dayHeading
                        textFormat: Text.PlainText
                        font.pixelSize: Theme.titleMedium
                        font.weight: Font.DemiBold
                        color: Theme.onSurface
                    }
                    Button {
                        objectName: "wholeMonth"
                        flat: true
                        text: Lang.tr("Целият месец")
                        onClicked: page.model.wholeMonth()
                    }
                }
                Repeater {
                    model: page.model.cards
                    CompCard {
                        required property var modelData
                        required property int index
                        objectName: "compCard_" + index
                        Layout.fillWidth: true
                        card: modelData
                    }
                }
                Muted {
                    objectName: "noneText"
                    Layout.margins: 16
                    horizontalAlignment: Text.AlignHCenter
                    text: page.model.noneText
                }
            }
        }
        PullToRefresh {
            flickable: body
            refreshing: page.model.loading
            onRefresh: page.model.reload()
        }
    }

    ListSheet {
        id: monthSheet
        rowName: "month"
        rows: page.model.monthRows
        onPicked: (value) => page.model.goMonth(value)
    }
    ListSheet {
        id: cardSheet
        rowName: "card"
        leadIcon: "badge"
        rows: page.model.cardRows
        onPicked: (value) => page.model.chooseCard(value)
    }
}
