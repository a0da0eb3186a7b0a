import QtQuick
import QtQuick.Controls
import QtQuick.Dialogs
import QtQuick.Layouts
import Corvane
import Corvane.Tasks

// One task: its header, the accept button of a new task and a card per stop with its details,
// documents, navigation and status buttons. Layout only; TaskViewModel decides what shows.
Page {
    id: page
    property alias taskId: vm.taskId
    property TaskViewModel model: TaskViewModel { id: vm }

    background: Rectangle { color: Theme.surface }

    Connections {
        target: page.model
        function onSnack(text) { Navigator.showMessage(text) }
    }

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
                text: page.model.found ? page.model.header.title : ""
                textFormat: Text.PlainText
                elide: Text.ElideRight
                font.pixelSize: Theme.titleLarge
                color: Theme.onSurface
            }
        }
    }

    Label {
        objectName: "gone"
        visible: !page.model.found
        anchors.centerIn: parent
        text: Lang.tr("Задачата вече не е налична")
        textFormat: Text.PlainText
        color: Theme.onSurfaceVariant
    }

    Flickable {
        id: flick
        objectName: "taskBody"
        visible: page.model.found
        anchors.fill: parent
        contentHeight: body.implicitHeight + 24
        clip: true

        ColumnLayout {
            id: body
            x: 12
            y: 12
            width: flick.width - 24
            spacing: 10

            Label {
                Layout.fillWidth: true
                text: page.model.header.heading || ""
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                font.pixelSize: Theme.headlineSmall
                color: Theme.onSurface
            }
            Flow {
                Layout.fillWidth: true
                spacing: 8
                StatusChip { label: page.model.header.status || ""; color: page.model.header.statusColor || Theme.grey }
                Repeater {
                    model: [page.model.header.plates, page.model.header.customer, page.model.header.start]
                    Label {
                        visible: modelData !== "" && modelData !== undefined
                        text: modelData || ""
                        textFormat: Text.PlainText
                        color: Theme.onSurfaceVariant
                        topPadding: 4
                    }
                }
            }
            Rectangle {
                visible: (page.model.header.notes || "") !== ""
                Layout.fillWidth: true
                implicitHeight: notes.implicitHeight + 24
                radius: 12
                color: Theme.surfaceContainer
                Label {
                    id: notes
                    x: 12; y: 12
                    width: parent.width - 24
                    text: page.model.header.notes || ""
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    color: Theme.onSurface
                }
            }
            BusyButton { // filled: the label in on-primary, readable on the primary colour
                objectName: "accept"
                visible: page.model.header.canAccept === true
                Layout.fillWidth: true
                Layout.preferredHeight: 52
                text: "\u2713  " + Lang.tr("Приемам задачата")
                onClicked: page.model.accept()
            }
            Repeater {
                model: page.model.stops
                delegate: StopCard {
                    Layout.fillWidth: true
                    stop: modelData
                    onNavigate: page.model.navigate(modelData.id)
                    onStatus: (status) => page.model.setStatus(modelData.id, status)
                    onDocument: {
                        docSheet.stopId = modelData.id
                        docSheet.choices = page.model.documentChoices(modelData.id)
                        docSheet.open()
                    }
                }
            }
        }
    }

    PullToRefresh {
        flickable: flick
        refreshing: page.model.refreshing
        onRefresh: page.model.refresh()
    }

    BottomSheet {
        id: docSheet
        objectName: "documentSheet"
        property var stopId: 0
        property var choices: []
        onFinished: (result) => { if (result) page.model.addDocument(stopId, result) }
        ColumnLayout {
            width: parent ? parent.width : 0
            spacing: 0
            Label {
                Layout.margins: 16
                text: Lang.tr("Какъв документ?")
                textFormat: Text.PlainText
                font.pixelSize: Theme.titleMedium
                color: Theme.onSurface
            }
            Repeater {
                model: docSheet.choices
                ItemDelegate {
                    objectName: "doc_" + modelData.type
                    Layout.fillWidth: true
                    onClicked: docSheet.finish(modelData.type)
                    contentItem: RowLayout {
                        spacing: 16
                        Icon {
                            name: modelData.missing ? "warning" : "description"
                            color: modelData.missing ? Theme.ink(Theme.orange, Theme.surfaceContainerHighest) : Theme.onSurfaceVariant
                        }
                        Label { textFormat: Text.PlainText; Layout.fillWidth: true; text: modelData.label; color: Theme.onSurface }
                    }
                }
            }
        }
    }

    // The desktop's image picker: a file dialog for images, answered back to the view-model.
    FileDialog {
        id: imageDialog
        objectName: "imageDialog"
        nameFilters: [ImagePickerBridge.nameFilter]
        fileMode: FileDialog.OpenFile
        onAccepted: ImagePickerBridge.chosen(selectedFile)
        onRejected: ImagePickerBridge.chosen("")
    }
    Connections {
        target: ImagePickerBridge
        function onPickRequested() { imageDialog.open() }
    }
}
