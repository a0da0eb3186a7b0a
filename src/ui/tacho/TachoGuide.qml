import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Corvane
import Corvane.Tacho

// The step-by-step pairing guide: six steps on the simulated tachograph, then the done page that
// follows the link.
Page {
    id: page
    required property var service
    readonly property alias model: guide
    // The steps, the done page and the dots over them keep to one column 16 from the left.
    readonly property real columnWidth: Math.min(width - 32, 560)

    GuideModel { id: guide; service: page.service }
    Component.onDestruction: guide.close()

    header: ToolBar {
        Material.foreground: Theme.onPrimary // the bar is the primary colour
        Row {
            anchors.fill: parent
            ToolButton {
                objectName: "back"
                text: Theme.icon("arrow_back")
                font.family: Theme.iconFontFamily
                font.pixelSize: 24
                onClicked: Navigator.pop()
            }
            Label {
                anchors.verticalCenter: parent.verticalCenter
                text: Lang.tr("Свързване на тахографа")
                textFormat: Text.PlainText
                font.pixelSize: Theme.titleLarge
            }
        }
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 8

        Item {
            Layout.leftMargin: 16
            Layout.topMargin: 12
            Layout.preferredWidth: page.columnWidth
            implicitHeight: dots.implicitHeight
            PageDots {
                id: dots
                objectName: "dots"
                anchors.horizontalCenter: parent.horizontalCenter
                count: guide.stepCount + 1
                current: guide.page
            }
        }

        SwipeView {
            id: pages
            objectName: "pages"
            Layout.fillWidth: true
            Layout.fillHeight: true
            clip: true
            currentIndex: guide.page
            // The done page is declared after the steps' repeater, so it is added first and the view
            // keeps it current while the steps go in before it: only swipes after that turn the guide.
            property bool built: false
            Component.onCompleted: { setCurrentIndex(guide.page); built = true }
            onCurrentIndexChanged: if (built && currentIndex !== guide.page) guide.go(currentIndex)

            Repeater {
                model: guide.stepCount
                delegate: Flickable {
                    id: stepPage
                    required property int index
                    readonly property var step: { guide.presses; guide.page; Lang.locale; return guide.step(index) }
                    contentHeight: stepColumn.implicitHeight + 32
                    clip: true
                    ColumnLayout {
                        id: stepColumn
                        x: 16
                        y: 16
                        width: page.columnWidth
                        spacing: 14
                        // The number and the title, both from the row's top: a title that wraps
                        // makes the row taller, never moves the number onto the drawing.
                        RowLayout {
                            Layout.fillWidth: true
                            spacing: 10
                            Rectangle {
                                objectName: "stepNumber" + stepPage.index
                                Layout.alignment: Qt.AlignTop
                                Layout.minimumWidth: 32
                                Layout.preferredWidth: 32
                                Layout.minimumHeight: 32
                                Layout.preferredHeight: 32
                                radius: 16
                                color: Theme.primary
                                Text { textFormat: Text.PlainText; anchors.centerIn: parent; text: stepPage.step.number; color: Theme.onPrimary; font.bold: true }
                            }
                            Text {
                                Layout.alignment: Qt.AlignTop
                                Layout.fillWidth: true
                                text: stepPage.step.title
                                font.pixelSize: Theme.titleLarge
                                font.bold: true
                                wrapMode: Text.Wrap
                                color: Theme.onSurface
                                textFormat: Text.PlainText
                            }
                        }
                        Tachograph {
                            objectName: "tachograph" + stepPage.index
                            Layout.fillWidth: true
                            Layout.preferredHeight: implicitHeight
                            lines: stepPage.step.lines
                            highlight: stepPage.step.key
                            running: stepPage.SwipeView.isCurrentItem
                            onKey: (name) => guide.tapKey(stepPage.index, name)
                        }
                        Text {
                            objectName: "hint" + stepPage.index
                            visible: stepPage.step.hint !== ""
                            text: stepPage.step.hint
                            font.bold: true
                            color: Theme.primary
                            textFormat: Text.PlainText
                        }
                        Text {
                            Layout.fillWidth: true
                            text: stepPage.step.text
                            font.pixelSize: 16
                            lineHeight: 1.35
                            wrapMode: Text.Wrap
                            color: Theme.onSurface
                            textFormat: Text.PlainText
                        }
                        Loader {
                            Layout.fillWidth: true
                            active: stepPage.step.nearby
                            visible: active
                            sourceComponent: nearbyList
                        }
                        PhoneCode {
                            Layout.fillWidth: true
                            visible: stepPage.step.phoneCode
                            code: stepPage.step.lines.length > 0 ? stepPage.step.lines[0] : ""
                        }
                    }
                }
            }

            Flickable {
                id: donePage
                readonly property var done: guide.done
                contentHeight: doneColumn.implicitHeight + 32
                clip: true
                ColumnLayout {
                    id: doneColumn
                    x: 16
                    y: 24
                    width: page.columnWidth
                    spacing: 14
                    Icon {
                        Layout.alignment: Qt.AlignHCenter
                        name: donePage.done.connected ? "check_circle" : "bluetooth_searching"
                        size: 72
                        color: donePage.done.connected ? Theme.green : Theme.primary
                    }
                    Text {
                        objectName: "doneTitle"
                        Layout.fillWidth: true
                        horizontalAlignment: Text.AlignHCenter
                        text: donePage.done.title
                        font.pixelSize: Theme.titleLarge
                        font.bold: true
                        wrapMode: Text.Wrap
                        color: Theme.onSurface
                        textFormat: Text.PlainText
                    }
                    Text {
                        Layout.fillWidth: true
                        horizontalAlignment: Text.AlignHCenter
                        text: donePage.done.text
                        wrapMode: Text.Wrap
                        color: Theme.onSurfaceVariant
                        textFormat: Text.PlainText
                    }
                    BleIssueCard {
                        Layout.fillWidth: true
                        visible: !donePage.done.connected && model.shown
                        service: page.service
                    }
                    Text {
                        Layout.fillWidth: true
                        visible: !donePage.done.connected && donePage.done.trouble !== ""
                        horizontalAlignment: Text.AlignHCenter
                        text: donePage.done.trouble
                        wrapMode: Text.Wrap
                        color: Theme.onSurfaceVariant
                        textFormat: Text.PlainText
                    }
                    BusyButton {
                        Layout.alignment: Qt.AlignHCenter
                        visible: !donePage.done.connected
                        iconName: "refresh"
                        text: Lang.tr("Опитай пак")
                        onClicked: guide.retry()
                    }
                    BusyButton {
                        objectName: "chooseAgain"
                        Layout.alignment: Qt.AlignHCenter
                        visible: !donePage.done.connected
                        variant: "outlined"
                        iconName: "bluetooth_searching"
                        text: Lang.tr("Избери тахографа пак")
                        onClicked: guide.chooseAgain()
                    }
                }
            }
        }

        RowLayout {
            Layout.fillWidth: true
            Layout.margins: 12
            BusyButton {
                objectName: "guideBack"
                visible: guide.page > 0
                variant: "outlined"
                iconName: "arrow_back"
                text: Lang.tr("Назад")
                onClicked: guide.go(guide.page - 1)
            }
            Item { Layout.fillWidth: true }
            BusyButton {
                objectName: guide.page === 6 ? "guideDone" : "guideNext"
                iconName: guide.page === 6 ? "check" : "arrow_forward"
                text: guide.page === 6 ? Lang.tr("Готово") : Lang.tr("Напред")
                onClicked: guide.page === 6 ? Navigator.pop() : guide.go(guide.page + 1)
            }
        }
    }

    Component {
        id: nearbyList
        ColumnLayout {
            spacing: 10
            Repeater {
                model: guide.nearbyRows
                delegate: Loader {
                    required property var modelData
                    property var rowData: modelData
                    Layout.fillWidth: true
                    sourceComponent: ({ bleIssue: bleRow, search: searchRow, searching: searchingRow,
                                        trouble: troubleRow, device: deviceRow, note: noteRow })[modelData.kind]
                }
            }
        }
    }
    Component { id: bleRow; BleIssueCard { service: page.service } }
    Component {
        id: searchRow
        BusyButton { objectName: "guideSearch"; variant: "tonal"; iconName: "bluetooth_searching"; text: rowData.text; onClicked: guide.search() }
    }
    Component {
        id: searchingRow
        RowLayout {
            spacing: 12
            BusyIndicator { implicitWidth: 24; implicitHeight: 24; running: true }
            Text { Layout.fillWidth: true; text: rowData.text; color: Theme.onSurface; textFormat: Text.PlainText }
            BusyButton { variant: "text"; text: Lang.tr("Търси пак"); onClicked: guide.rescan() }
        }
    }
    Component {
        id: troubleRow
        TachoTrouble {
            message: rowData.text
            onRetry: () => guide.troubleRetry()
        }
    }
    Component {
        id: deviceRow
        Rectangle {
            radius: 16
            color: Theme.surfaceContainer
            implicitHeight: deviceLine.implicitHeight + 24
            RowLayout {
                id: deviceLine
                anchors { left: parent.left; right: parent.right; verticalCenter: parent.verticalCenter; margins: 14 }
                spacing: 12
                Icon { name: "local_shipping" }
                ColumnLayout {
                    Layout.fillWidth: true
                    Text { Layout.fillWidth: true; text: rowData.text; font.bold: true; elide: Text.ElideRight; color: Theme.onSurface; textFormat: Text.PlainText }
                    Text { Layout.fillWidth: true; text: rowData.subtitle; wrapMode: Text.Wrap; color: Theme.onSurfaceVariant; textFormat: Text.PlainText }
                }
                BusyButton { objectName: "guideMine_" + rowData.id; text: Lang.tr("Моят е"); onClicked: guide.choose(rowData.id) }
            }
        }
    }
    Component {
        id: noteRow
        Text { text: rowData.text; font.pixelSize: 12; wrapMode: Text.Wrap; color: Theme.onSurfaceVariant; textFormat: Text.PlainText }
    }
}
