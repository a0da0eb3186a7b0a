import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Corvane
import Corvane.CardActivity

// The card activities month by month: one row per day with its bar and totals. Layout only;
// CardActivityViewModel decides every text and state.
Page {
    id: page
    objectName: "cardActivityPage"
    property CardActivityViewModel model: CardActivityViewModel {}

    title: Lang.tr("Дейности от картата")
    background: Rectangle { color: Theme.surface }
    Component.onCompleted: page.model.reload()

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

    ListView {
        id: list
        objectName: "dayList"
        anchors.fill: parent
        model: page.model.days
        header: ColumnLayout {
            width: list.width
            spacing: 4
            ProgressBar {
                objectName: "loadingBar"
                Layout.fillWidth: true
                Layout.preferredHeight: 2
                indeterminate: true
                opacity: page.model.loading ? 1 : 0
            }
            Label {
                objectName: "holderLine"
                Layout.fillWidth: true
                Layout.leftMargin: 16
                Layout.rightMargin: 16
                visible: text !== ""
                text: page.model.holderLine
                textFormat: Text.PlainText
                elide: Text.ElideRight
                color: Theme.onSurfaceVariant
            }
            RowLayout {
                Layout.fillWidth: true
                Layout.leftMargin: 8
                Layout.rightMargin: 8
                visible: page.model.hasMonths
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
                objectName: "infoLine"
                Layout.fillWidth: true
                Layout.leftMargin: 16
                Layout.rightMargin: 16
                text: page.model.infoLine
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                font.pixelSize: 12
                color: page.model.offline ? Theme.error : Theme.onSurfaceVariant
            }
            Label {
                objectName: "emptyMessage"
                Layout.fillWidth: true
                Layout.margins: 32
                visible: text !== ""
                text: page.model.emptyMessage
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                horizontalAlignment: Text.AlignHCenter
                color: Theme.onSurfaceVariant
            }
            Item { Layout.preferredHeight: 4 }
        }
        delegate: AbstractButton {
            id: dayRow
            required property var modelData
            objectName: "day_" + modelData.date
            width: list.width
            implicitHeight: Math.max(52, middle.implicitHeight + 16)
            onClicked: page.model.openDay(modelData.index)
            background: Rectangle {
                color: Theme.onSurface
                opacity: dayRow.pressed ? 0.12 : dayRow.hovered ? 0.06 : 0
            }
            contentItem: RowLayout {
                spacing: 8
                Column {
                    Layout.leftMargin: 16
                    Layout.preferredWidth: 52
                    Label {
                        text: dayRow.modelData.weekday
                        textFormat: Text.PlainText
                        font.pixelSize: 12
                        color: Theme.onSurfaceVariant
                    }
                    Label {
                        text: dayRow.modelData.dm
                        textFormat: Text.PlainText
                        font.weight: Font.DemiBold
                        color: Theme.onSurface
                    }
                }
                Column {
                    id: middle
                    Layout.fillWidth: true
                    spacing: 4
                    DayBar {
                        width: parent.width
                        height: implicitHeight
                        day: dayRow.modelData.bar
                    }
                    Label {
                        objectName: "summary_" + dayRow.modelData.date
                        width: parent.width
                        text: dayRow.modelData.summary
                        textFormat: Text.PlainText
                        elide: Text.ElideRight
                        font.pixelSize: 12
                        color: Theme.onSurfaceVariant
                    }
                }
                Icon {
                    Layout.rightMargin: 8
                    name: "chevron_right"
                    color: Theme.onSurfaceVariant
                }
            }
        }
        PullToRefresh {
            flickable: list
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
