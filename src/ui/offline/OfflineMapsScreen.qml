import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Corvane
import Corvane.Offline

// The offline maps page: switches, storage, the maps on the device and the countries on offer.
// Layout only; OfflineMapsModel decides every text and state.
Page {
    id: page
    property OfflineMapsModel model: OfflineMapsModel {}

    title: Lang.tr("Офлайн карти")
    background: Rectangle { color: Theme.surface }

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
        }
    }

    component Heading: Label {
        Layout.fillWidth: true
        Layout.topMargin: 16
        Layout.leftMargin: 16
        textFormat: Text.PlainText
        font.pixelSize: Theme.labelLarge
        font.bold: true
        color: Theme.primary
        elide: Text.ElideRight
    }

    component SwitchRow: RowLayout {
        id: row
        property string heading
        property string explanation
        property bool on
        signal toggled(bool on)
        Layout.fillWidth: true
        Layout.leftMargin: 16
        Layout.rightMargin: 16
        spacing: 12
        ColumnLayout {
            Layout.fillWidth: true
            spacing: 2
            Label {
                Layout.fillWidth: true
                text: row.heading
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                font.pixelSize: Theme.bodyLarge
                color: Theme.onSurface
            }
            Label {
                Layout.fillWidth: true
                text: row.explanation
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                font.pixelSize: Theme.bodySmall
                color: Theme.onSurfaceVariant
            }
        }
        // At the top: beside text that wraps, a centred control can keep the place of an older layout.
        Switch {
            Layout.alignment: Qt.AlignTop
            checked: row.on
            onToggled: row.toggled(checked)
        }
    }

    // One map on the device: installed (check mark, update and delete) or being fetched
    // (symbol, bar, progress or failure, retry and stop).
    // On a narrow page the buttons go under the texts, which then keep the whole width.
    component DeviceRow: GridLayout {
        id: drow
        property var row
        readonly property bool fetching: row.kind === "download"
        readonly property bool narrow: page.width < 560
        objectName: "row_" + row.code
        Layout.fillWidth: true
        Layout.leftMargin: 16
        Layout.rightMargin: 8
        columnSpacing: 12
        rowSpacing: 0
        Icon {
            Layout.row: 0
            Layout.column: 0
            name: drow.fetching ? (drow.row.current ? "downloading" : "pause")
                                : "check_circle"
            color: drow.fetching ? Theme.onSurfaceVariant
                                 : (drow.row.hasUpdate ? Theme.orange : Theme.green)
        }
        ColumnLayout {
            Layout.row: 0
            Layout.column: 1
            Layout.fillWidth: true
            spacing: 4
            Label {
                Layout.fillWidth: true
                text: drow.row.title
                textFormat: Text.PlainText
                elide: Text.ElideRight
                font.pixelSize: Theme.bodyLarge
                color: Theme.onSurface
            }
            ProgressBar {
                objectName: "bar_" + drow.row.code
                Layout.fillWidth: true
                visible: drow.fetching
                value: drow.fetching ? drow.row.fraction : 0
            }
            Label {
                objectName: "line_" + drow.row.code
                Layout.fillWidth: true
                text: drow.row.line
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                maximumLineCount: 2
                elide: Text.ElideRight
                font.pixelSize: Theme.bodySmall
                color: drow.row.failed ? Theme.error : Theme.onSurfaceVariant
            }
        }
        RowLayout {
            Layout.row: drow.narrow ? 1 : 0
            Layout.column: drow.narrow ? 1 : 2
            Layout.alignment: Qt.AlignRight | Qt.AlignVCenter
            spacing: 0
            BusyButton {
                objectName: "update_" + drow.row.code
                visible: !drow.fetching && drow.row.hasUpdate
                ready: !!drow.row.updateEnabled
                variant: "text"
                text: Lang.tr("Обнови")
                onClicked: page.model.download(drow.row.code)
            }
            BusyButton {
                objectName: "delete_" + drow.row.code
                visible: !drow.fetching
                variant: "text"
                ink: Theme.error
                text: Lang.tr("Изтрий")
                onClicked: page.model.askDelete(drow.row.code)
            }
            BusyButton {
                objectName: "retry_" + drow.row.code
                visible: drow.fetching && drow.row.failed
                variant: "text"
                text: Lang.tr("Опитай сега")
                onClicked: page.model.retry(drow.row.code)
            }
            BusyButton {
                objectName: "stop_" + drow.row.code
                visible: drow.fetching
                variant: "text"
                text: Lang.tr("Спри")
                onClicked: page.model.cancel(drow.row.code)
            }
        }
    }

    Flickable {
        anchors.fill: parent
        contentHeight: body.implicitHeight + 24
        clip: true
        ScrollBar.vertical: ScrollBar {}

        ColumnLayout {
            id: body
            width: parent.width
            spacing: 12

            SwitchRow {
                Layout.topMargin: 8
                heading: Lang.tr("Ползвай офлайн картите")
                explanation: Lang.tr("Където държавата е изтеглена, картата идва от устройството – без интернет и без такси. Маршрутът и трафикът още идват по интернет.")
                on: page.model.mapsOn
                onToggled: on => page.model.setMapsOn(on)
            }
            SwitchRow {
                heading: Lang.tr("Тегли само по Wi-Fi")
                explanation: Lang.tr("През мобилни данни пита преди да тегли. Спряно теглене продължава само – и след като приложението е било затворено.")
                on: page.model.wifiOnly
                onToggled: on => page.model.setWifiOnly(on)
            }
            SwitchRow {
                heading: Lang.tr("Обновявай всяка нощ")
                explanation: Lang.tr("Между 2 и 6 ч, по Wi-Fi – само промените за деня, обикновено няколко MB. Ако приложението не е работило нощем – при следващото пускане.")
                on: page.model.nightlyOn
                onToggled: on => page.model.setNightlyOn(on)
            }

            // The waiting card.
            Rectangle {
                objectName: "waitCard"
                Layout.fillWidth: true
                Layout.leftMargin: 16
                Layout.rightMargin: 16
                visible: page.model.waitCard.title !== undefined
                implicitHeight: waitColumn.implicitHeight + 24
                radius: 12
                color: Theme.secondaryContainer
                ColumnLayout {
                    id: waitColumn
                    anchors.fill: parent
                    anchors.margins: 12
                    RowLayout {
                        spacing: 12
                        Icon { name: page.model.waitCard.icon || ""; color: Theme.onSecondaryContainer }
                        ColumnLayout {
                            Layout.fillWidth: true
                            Label {
                                Layout.fillWidth: true
                                text: page.model.waitCard.title || ""
                                textFormat: Text.PlainText
                                wrapMode: Text.Wrap
                                color: Theme.onSecondaryContainer
                            }
                            Label {
                                Layout.fillWidth: true
                                text: page.model.waitCard.line || ""
                                textFormat: Text.PlainText
                                font.pixelSize: Theme.bodySmall
                                color: Theme.onSecondaryContainer
                            }
                        }
                    }
                    BusyButton {
                        objectName: "mobileNow"
                        visible: (page.model.waitCard.mobileButton || "") !== ""
                        text: page.model.waitCard.mobileButton || ""
                        onClicked: page.model.allowMobile()
                    }
                }
            }

            // The storage row.
            RowLayout {
                Layout.fillWidth: true
                Layout.leftMargin: 16
                Layout.rightMargin: 8
                Icon { Layout.alignment: Qt.AlignTop; name: "sd_storage"; color: Theme.onSurfaceVariant }
                ColumnLayout {
                    Layout.fillWidth: true
                    spacing: 2
                    Label {
                        objectName: "storageTitle"
                        Layout.fillWidth: true
                        text: page.model.storageTitle
                        textFormat: Text.PlainText
                        color: Theme.onSurface
                    }
                    Label {
                        Layout.fillWidth: true
                        visible: text !== ""
                        text: page.model.storageLine
                        textFormat: Text.PlainText
                        wrapMode: Text.Wrap
                        font.pixelSize: Theme.bodySmall
                        color: Theme.onSurfaceVariant
                    }
                }
                BusyIndicator {
                    Layout.alignment: Qt.AlignTop
                    visible: page.model.listLoading
                    running: visible
                    implicitWidth: 32
                    implicitHeight: 32
                }
                ToolButton {
                    Layout.alignment: Qt.AlignTop
                    Layout.topMargin: -8
                    objectName: "refresh"
                    visible: !page.model.listLoading
                    contentItem: Icon { name: "refresh" }
                    onClicked: page.model.refresh()
                }
            }

            BusyButton {
                objectName: "updateAll"
                Layout.leftMargin: 16
                variant: "tonal"
                visible: page.model.updateAllText !== ""
                text: page.model.updateAllText
                onClicked: page.model.updateAll()
            }

            Heading { text: Lang.tr("На устройството").toUpperCase() }
            Label {
                objectName: "emptyHint"
                Layout.fillWidth: true
                Layout.leftMargin: 16
                Layout.rightMargin: 16
                visible: page.model.showEmptyHint
                text: Lang.tr("Още няма изтеглени карти. Избери държавите, през които минаваш – по Wi-Fi.")
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                color: Theme.onSurfaceVariant
            }
            Repeater {
                model: page.model.deviceRows
                delegate: DeviceRow { row: modelData }
            }

            Heading { text: Lang.tr("Всички държави").toUpperCase() }
            TextField {
                objectName: "search"
                Layout.fillWidth: true
                Layout.leftMargin: 16
                Layout.rightMargin: 16
                placeholderText: Lang.tr("Търси държава…")
                onTextChanged: page.model.query = text
            }
            BusyButton {
                objectName: "downloadAll"
                Layout.leftMargin: 16
                variant: "tonal"
                visible: page.model.downloadAllText !== ""
                text: page.model.downloadAllText
                onClicked: page.model.askDownloadAll()
            }
            Repeater {
                model: page.model.availableRows
                delegate: RowLayout {
                    objectName: "country_" + modelData.code
                    Layout.fillWidth: true
                    Layout.leftMargin: 16
                    Layout.rightMargin: 8
                    spacing: 12
                    ColumnLayout {
                        Layout.fillWidth: true
                        spacing: 2
                        Label {
                            Layout.fillWidth: true
                            text: modelData.title
                            textFormat: Text.PlainText
                            elide: Text.ElideRight
                            color: Theme.onSurface
                        }
                        Label {
                            text: modelData.size
                            textFormat: Text.PlainText
                            font.pixelSize: Theme.bodySmall
                            color: Theme.onSurfaceVariant
                        }
                    }
                    Label {
                        visible: modelData.queued
                        text: modelData.queuedText
                        textFormat: Text.PlainText
                        font.pixelSize: Theme.bodySmall
                        color: Theme.onSurfaceVariant
                    }
                    ToolButton {
                        objectName: "get_" + modelData.code
                        visible: !modelData.queued
                        contentItem: Icon { name: "download" }
                        ToolTip.text: Lang.tr("Изтегли")
                        ToolTip.visible: hovered
                        onClicked: page.model.download(modelData.code)
                    }
                }
            }
        }
    }

    QuestionDialog {
        id: question
        objectName: "question"
        icon: page.model.question.icon || ""
        title: page.model.question.title || ""
        text: page.model.question.text || ""
        noText: page.model.question.noText || ""
        yesText: page.model.question.yesText || ""
        onAnswered: yes => page.model.answer(yes)
        onDismissed: page.model.dismiss()
    }
    Connections {
        target: page.model
        function onQuestionChanged() {
            if (page.model.question.title !== undefined)
                question.open()
            else if (question.opened)
                question.close()
        }
    }
}
