import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Corvane

// One stop of a task: its header, place, times, documents, navigation and status buttons.
// `stop` is a card made by the task's view-model.
Rectangle {
    id: card
    property var stop
    signal navigate()
    signal status(string status)
    signal document()

    objectName: "stop_" + stop.id
    radius: 12
    color: Theme.surfaceContainer
    border.width: stop.current ? 2 : 0
    border.color: Theme.primary
    implicitHeight: column.implicitHeight + 28

    ColumnLayout {
        id: column
        x: 14; y: 14
        width: card.width - 28
        spacing: 6

        RowLayout {
            Layout.fillWidth: true
            spacing: 8
            Rectangle {
                width: 26; height: 26; radius: 13
                color: Theme.secondaryContainer
                Label {
                    anchors.centerIn: parent
                    text: card.stop.position
                    textFormat: Text.PlainText
                    font.pixelSize: Theme.bodySmall
                    color: Theme.onSecondaryContainer
                }
            }
            Icon { name: card.stop.icon; size: 20; color: Theme.onSurfaceVariant }
            Label {
                Layout.fillWidth: true
                text: card.stop.type
                textFormat: Text.PlainText
                font.pixelSize: Theme.titleMedium
                color: Theme.onSurface
            }
            StatusChip { label: card.stop.status; color: card.stop.statusColor }
        }
        Repeater {
            model: [card.stop.name, card.stop.address, card.stop.coordinates, card.stop.window, card.stop.contact]
            Label {
                visible: modelData !== ""
                Layout.fillWidth: true
                text: modelData
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                font.pixelSize: index === 0 ? Theme.bodyLarge : Theme.bodyMedium
                color: index === 0 ? Theme.onSurface : Theme.onSurfaceVariant
            }
        }
        Label {
            visible: card.stop.notes !== ""
            Layout.fillWidth: true
            text: card.stop.notes
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            font.italic: true
            color: Theme.onSurface
        }
        Repeater {
            model: [card.stop.arrived, card.stop.done]
            Label {
                visible: modelData !== ""
                text: modelData
                textFormat: Text.PlainText
                font.pixelSize: Theme.bodySmall
                color: Theme.onSurfaceVariant
            }
        }
        Flow {
            visible: card.stop.chips.length > 0
            Layout.fillWidth: true
            spacing: 6
            Repeater {
                model: card.stop.chips
                Rectangle {
                    height: 30
                    width: chipRow.implicitWidth + 20
                    radius: 8
                    color: "transparent"
                    border.width: 1
                    border.color: Theme.outlineVariant
                    Row {
                        id: chipRow
                        anchors.centerIn: parent
                        spacing: 4
                        Icon {
                            size: 16
                            name: modelData.mark === "missing" ? "warning"
                                : modelData.mark === "done" ? "check_circle" : "attach_file"
                            color: modelData.mark === "missing" ? Theme.ink(Theme.orange, Theme.surfaceContainerHighest)
                                 : modelData.mark === "done" ? Theme.ink(Theme.green, Theme.surfaceContainerHighest) : Theme.onSurfaceVariant
                        }
                        Label {
                            text: modelData.label
                            textFormat: Text.PlainText
                            font.pixelSize: Theme.bodySmall
                            color: Theme.onSurface
                        }
                    }
                }
            }
        }
        Button {
            objectName: "navigate"
            visible: card.stop.canNavigate
            Layout.fillWidth: true
            Layout.preferredHeight: 48
            flat: false
            text: "\u27A4  " + Lang.tr("Навигация до адреса")
            onClicked: card.navigate()
        }
        Flow {
            visible: card.stop.canAddDocument
            Layout.fillWidth: true
            spacing: 8
            Repeater {
                model: card.stop.actions
                BusyButton { // filled: the label in on-primary, readable on the primary colour
                    objectName: "status_" + modelData.status
                    implicitHeight: 48
                    text: modelData.label
                    onClicked: card.status(modelData.status)
                }
            }
            Button {
                objectName: "document"
                height: 48
                flat: true
                text: Lang.tr("Документ")
                onClicked: card.document()
            }
        }
    }
}
