import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Corvane
import Corvane.Tasks

// The tab "tasks" while a vehicle is boarded: open tasks, then the completed ones; a tap opens the
// task's page. Layout only; TasksViewModel decides the rows.
Page {
    id: page
    property TasksViewModel model: TasksViewModel {}

    background: Rectangle { color: Theme.surface }

    header: ToolBar {
        background: Rectangle { color: Theme.surface }
        RowLayout {
            anchors.fill: parent
            anchors.leftMargin: 16
            Label {
                Layout.fillWidth: true
                text: page.model.title
                textFormat: Text.PlainText
                elide: Text.ElideRight
                font.pixelSize: Theme.titleLarge
                color: Theme.onSurface
            }
            ToolButton {
                objectName: "leave"
                text: Lang.tr("Смени")
                icon.name: ""
                onClicked: leaveDialog.open()
            }
        }
    }

    ListView {
        id: list
        objectName: "taskList"
        anchors.fill: parent
        anchors.margins: 12
        spacing: 8
        clip: true
        model: page.model.rows
        delegate: Loader {
            required property var modelData
            property var row: modelData
            width: list.width
            sourceComponent: modelData.kind === "progress" ? progressRow
                           : modelData.kind === "card" ? cardRow : textRow
        }
    }

    PullToRefresh {
        flickable: list
        refreshing: page.model.refreshing
        onRefresh: page.model.refresh()
    }

    Component {
        id: progressRow
        Item {
            implicitHeight: 64
            BusyIndicator { anchors.centerIn: parent; running: true }
        }
    }

    Component {
        id: textRow
        Label {
            topPadding: 8
            text: row.text
            textFormat: Text.PlainText
            font.pixelSize: row.kind === "heading" ? Theme.titleMedium : Theme.bodyLarge
            font.bold: row.kind === "heading"
            color: row.kind === "heading" ? Theme.onSurface : Theme.onSurfaceVariant
            horizontalAlignment: row.kind === "empty" ? Text.AlignHCenter : Text.AlignLeft
        }
    }

    Component {
        id: cardRow
        ItemDelegate {
            id: card
            objectName: "task_" + row.card.id
            padding: 14
            background: Rectangle {
                radius: 12
                color: card.pressed ? Theme.surfaceContainerHighest : Theme.surfaceContainer
            }
            onClicked: Navigator.push(Qt.resolvedUrl("TaskScreen.qml"), { taskId: row.card.id })
            contentItem: ColumnLayout {
                spacing: 6
                RowLayout {
                    Layout.fillWidth: true
                    Label {
                        Layout.fillWidth: true
                        text: row.card.title
                        textFormat: Text.PlainText
                        wrapMode: Text.Wrap
                        font.pixelSize: Theme.titleMedium
                        color: Theme.onSurface
                    }
                    StatusChip { label: row.card.status; color: row.card.statusColor }
                }
                Label {
                    visible: row.card.plates !== ""
                    text: row.card.plates
                    textFormat: Text.PlainText
                    color: Theme.onSurfaceVariant
                }
                RowLayout {
                    visible: row.card.stopLine !== ""
                    Layout.fillWidth: true
                    Icon { name: row.card.stopIcon; size: 18; color: Theme.onSurfaceVariant }
                    Label {
                        Layout.fillWidth: true
                        text: row.card.stopLine
                        textFormat: Text.PlainText
                        elide: Text.ElideRight
                        maximumLineCount: 1
                        color: Theme.onSurface
                    }
                }
                Label {
                    text: row.card.progress
                    textFormat: Text.PlainText
                    font.pixelSize: Theme.bodySmall
                    color: Theme.onSurfaceVariant
                }
            }
        }
    }

    QuestionDialog {
        id: leaveDialog
        objectName: "leaveDialog"
        buttonPrefix: "leave"
        text: page.model.leaveQuestion.text
        noText: page.model.leaveQuestion.noText
        yesText: page.model.leaveQuestion.yesText
        yesFilled: true
        onAnswered: (yes) => page.model.answerLeave(yes)
    }
}
