import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Corvane
import Corvane.Tacho

// The list of tachographs to choose from: nearby ones strongest first, then the paired ones out of
// sight. Embedded (in the dashboard) it carries its title as the first line.
ListView {
    id: chooser
    required property var service
    property bool embedded: true

    ChooserModel { id: chooserModel; service: chooser.service; embedded: chooser.embedded }

    clip: true
    spacing: 12
    topMargin: 16
    bottomMargin: 16
    model: chooserModel.rows
    delegate: Loader {
        id: row
        required property var modelData
        x: 16
        width: chooser.width - 32
        sourceComponent: ({
            title: titleRow, guide: guideRow, hint: hintRow, bleIssue: bleRow, trouble: troubleRow,
            searching: searchingRow, nearby: deviceRow, pairedHeading: headingRow, paired: deviceRow
        })[modelData.kind]
        property var rowData: modelData
    }

    Component {
        id: titleRow
        Text {
            objectName: "chooserTitle"
            text: rowData.text
            font.pixelSize: Theme.titleLarge
            font.bold: true
            color: Theme.onSurface
            textFormat: Text.PlainText
        }
    }
    Component {
        id: guideRow
        ItemDelegate {
            objectName: "guideCard"
            padding: 14
            background: Rectangle { radius: 16; color: Theme.primaryContainer }
            onClicked: Navigator.push(Qt.resolvedUrl("TachoGuide.qml"), { service: chooser.service })
            contentItem: RowLayout {
                spacing: 12
                Icon { name: "menu_book"; color: Theme.onPrimaryContainer }
                ColumnLayout {
                    Layout.fillWidth: true
                    Text { text: rowData.text; font.bold: true; color: Theme.onPrimaryContainer; textFormat: Text.PlainText }
                    Text { Layout.fillWidth: true; text: rowData.subtitle; wrapMode: Text.Wrap; color: Theme.onPrimaryContainer; textFormat: Text.PlainText }
                }
                Icon { name: "chevron_right"; color: Theme.onPrimaryContainer }
            }
        }
    }
    Component {
        id: hintRow
        Text { text: rowData.text; wrapMode: Text.Wrap; color: Theme.onSurfaceVariant; textFormat: Text.PlainText }
    }
    Component {
        id: bleRow
        BleIssueCard { service: chooser.service }
    }
    Component {
        id: troubleRow
        TachoTrouble { message: rowData.text; label: Lang.tr("Търси пак"); onRetry: () => chooserModel.rescan() }
    }
    Component {
        id: searchingRow
        RowLayout {
            objectName: "searchingRow"
            spacing: 12
            BusyIndicator { implicitWidth: 24; implicitHeight: 24; running: true }
            Text { Layout.fillWidth: true; text: rowData.text; color: Theme.onSurface; textFormat: Text.PlainText }
            BusyButton { variant: "text"; text: Lang.tr("Търси пак"); onClicked: chooserModel.rescan() }
        }
    }
    Component {
        id: headingRow
        ColumnLayout {
            spacing: 4
            Text { text: rowData.text; font.pixelSize: Theme.titleMedium; font.bold: true; color: Theme.onSurface; textFormat: Text.PlainText }
            Text { Layout.fillWidth: true; text: rowData.subtitle; font.pixelSize: 13; wrapMode: Text.Wrap; color: Theme.onSurfaceVariant; textFormat: Text.PlainText }
        }
    }
    Component {
        id: deviceRow
        Rectangle {
            objectName: "device_" + rowData.id
            radius: 16
            color: Theme.surfaceContainer
            implicitHeight: deviceLine.implicitHeight + 24
            RowLayout {
                id: deviceLine
                anchors { left: parent.left; right: parent.right; verticalCenter: parent.verticalCenter; margins: 14 }
                spacing: 12
                Icon { name: rowData.kind === "paired" ? "bluetooth_connected" : "local_shipping" }
                ColumnLayout {
                    Layout.fillWidth: true
                    Text { Layout.fillWidth: true; text: rowData.text; font.bold: true; elide: Text.ElideRight; color: Theme.onSurface; textFormat: Text.PlainText }
                    Text { visible: rowData.subtitle !== ""; text: rowData.subtitle; color: Theme.onSurfaceVariant; textFormat: Text.PlainText }
                }
                BusyButton {
                    objectName: "mine_" + rowData.id
                    variant: rowData.kind === "paired" ? "outlined" : "filled"
                    text: Lang.tr("Моят е")
                    onClicked: chooserModel.choose(rowData.id)
                }
            }
        }
    }
}
