import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Corvane
import Corvane.CardReports

// The infringements from the driver card: the totals, then one section per month with the
// infringements day by day. Layout only; InfringementsViewModel decides every text and state.
Page {
    id: page
    objectName: "infringementsPage"
    property InfringementsViewModel model: InfringementsViewModel {}

    title: Lang.tr("Нарушения от картата")
    background: Rectangle { color: Theme.surface }
    Component.onCompleted: page.model.open()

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
                objectName: "refreshButton"
                enabled: !page.model.loading
                contentItem: Icon { name: "refresh"; opacity: parent.enabled ? 1 : 0.38 }
                ToolTip.visible: hovered
                ToolTip.text: Lang.tr("Обнови")
                onClicked: page.model.refresh()
            }
        }
    }

    BusyIndicator {
        objectName: "spinner"
        anchors.centerIn: parent
        visible: running
        running: !page.model.hasReport && page.model.loading
    }
    Label {
        objectName: "emptyMessage"
        anchors.centerIn: parent
        width: parent.width - 64
        visible: !page.model.hasReport && text !== ""
        text: page.model.emptyMessage
        textFormat: Text.PlainText
        wrapMode: Text.Wrap
        horizontalAlignment: Text.AlignHCenter
        color: Theme.onSurfaceVariant
    }

    Flickable {
        id: body
        objectName: "infringementsBody"
        anchors.fill: parent
        visible: page.model.hasReport
        contentWidth: width
        contentHeight: column.implicitHeight + 24
        clip: true

        ColumnLayout {
            id: column
            width: body.width
            spacing: 4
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
                spacing: 4
                Label {
                    objectName: "holder"
                    Layout.fillWidth: true
                    visible: text !== ""
                    text: page.model.holder
                    textFormat: Text.PlainText
                    elide: Text.ElideRight
                    font.pixelSize: Theme.titleMedium
                    font.weight: Font.DemiBold
                    color: Theme.onSurface
                }
                Label {
                    objectName: "asOfLine"
                    Layout.fillWidth: true
                    visible: text !== ""
                    text: page.model.asOfLine
                    textFormat: Text.PlainText
                    color: Theme.onSurfaceVariant
                }
                Label {
                    objectName: "offlineLine"
                    Layout.fillWidth: true
                    visible: text !== ""
                    text: page.model.offlineLine
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    color: Theme.error
                }
                Totals {
                    objectName: "reportTotals"
                    Layout.fillWidth: true
                    Layout.topMargin: 4
                    visible: page.model.hasCard
                    view: page.model.totals
                }
                Label {
                    objectName: "noCard"
                    Layout.fillWidth: true
                    visible: !page.model.hasCard
                    text: Lang.tr("Още няма свалена карта.")
                    textFormat: Text.PlainText
                    color: Theme.onSurfaceVariant
                }
            }
            Column {
                Layout.fillWidth: true
                Repeater {
                    model: page.model.months
                    ExpandableTile {
                        id: month
                        required property var modelData
                        objectName: "month_" + modelData.month
                        title: modelData.title
                        stateKey: modelData.key
                        initiallyExpanded: modelData.open
                        subtitleItem: Component { Totals { view: month.modelData.totals } }

                        Column {
                            width: month.width
                            RowLayout {
                                x: 16
                                visible: month.modelData.days.length === 0
                                spacing: 8
                                Icon { name: "check_circle"; size: 18; color: Tones.color("green") }
                                Label { textFormat: Text.PlainText; text: Lang.tr("Няма нарушения през месеца"); color: Theme.onSurface }
                            }
                            Repeater {
                                model: month.modelData.days
                                Column {
                                    id: day
                                    required property var modelData
                                    width: parent.width
                                    Label {
                                        x: 16
                                        topPadding: 8
                                        text: day.modelData.label
                                        textFormat: Text.PlainText
                                        font.weight: Font.DemiBold
                                        color: Theme.primary
                                    }
                                    Repeater {
                                        model: day.modelData.tiles
                                        InfringementTile {
                                            required property var modelData
                                            item: modelData
                                        }
                                    }
                                }
                            }
                        }
                    }
                }
            }
            Label {
                Layout.fillWidth: true
                Layout.margins: 16
                text: Lang.tr("Категориите са по Приложение III към Директива 2006/22/ЕО.")
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                font.pixelSize: 12
                color: Theme.onSurfaceVariant
            }
        }
    }
}
