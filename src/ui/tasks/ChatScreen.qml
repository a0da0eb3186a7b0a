import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Corvane
import Corvane.Tasks

// The conversation with the dispatcher, oldest first, and the field that sends. Layout only;
// ChatViewModel marks messages read and sends.
Page {
    id: page
    property ChatViewModel model: ChatViewModel {}

    background: Rectangle { color: Theme.surface }

    Connections {
        target: page.model
        function onJumpToEnd() { Qt.callLater(list.positionViewAtEnd) }
        function onFailed(text) { Navigator.showMessage(text) }
    }
    Component.onCompleted: Qt.callLater(list.positionViewAtEnd)

    header: ToolBar {
        background: Rectangle { color: Theme.surface }
        Label {
            anchors.fill: parent
            leftPadding: 16
            verticalAlignment: Text.AlignVCenter
            text: Lang.tr("Диспечер")
            textFormat: Text.PlainText
            font.pixelSize: Theme.titleLarge
            color: Theme.onSurface
        }
    }

    Label {
        visible: list.count === 0
        anchors.centerIn: parent
        text: Lang.tr("Няма съобщения")
        textFormat: Text.PlainText
        color: Theme.onSurfaceVariant
    }

    ListView {
        id: list
        objectName: "messages"
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top
        anchors.bottom: composer.top
        anchors.margins: 12
        spacing: 8
        clip: true
        model: page.model.bubbles
        delegate: Item {
            required property var modelData
            width: list.width
            height: bubble.height
            Rectangle {
                id: bubble
                objectName: "bubble_" + modelData.id
                anchors.right: modelData.own ? parent.right : undefined
                anchors.left: modelData.own ? undefined : parent.left
                width: Math.min(list.width * 0.8, content.implicitWidth + 24)
                height: content.implicitHeight + 16
                radius: 16
                color: modelData.own ? Theme.primary : Theme.surfaceContainerHighest
                ColumnLayout {
                    id: content
                    x: 12; y: 8
                    width: parent.width - 24
                    spacing: 2
                    Label {
                        visible: modelData.header !== ""
                        text: modelData.header
                        textFormat: Text.PlainText
                        font.pixelSize: 11
                        font.weight: Font.DemiBold
                        color: Theme.onSurfaceVariant
                    }
                    Label {
                        Layout.fillWidth: true
                        Layout.maximumWidth: list.width * 0.8 - 24
                        text: modelData.body
                        textFormat: Text.PlainText
                        wrapMode: Text.Wrap
                        font.pixelSize: 16
                        color: modelData.own ? Theme.onPrimary : Theme.onSurface
                    }
                    Label {
                        text: modelData.footer
                        textFormat: Text.PlainText
                        font.pixelSize: 11
                        color: modelData.own ? Qt.rgba(Theme.onPrimary.r, Theme.onPrimary.g, Theme.onPrimary.b, 0.7)
                                             : Theme.onSurfaceVariant
                    }
                }
            }
        }
    }

    PullToRefresh {
        flickable: list
        refreshing: page.model.refreshing
        onRefresh: page.model.refresh()
    }

    RowLayout {
        id: composer
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        anchors.margins: 8
        spacing: 8
        ScrollView {
            Layout.fillWidth: true
            // One to four lines, then it scrolls.
            Layout.preferredHeight: Math.min(field.implicitHeight, field.font.pixelSize * 1.4 * 4 + 20)
            TextArea {
                id: field
                objectName: "messageField"
                placeholderText: Lang.tr("Съобщение…")
                wrapMode: TextEdit.Wrap
                textFormat: TextEdit.PlainText
                text: page.model.text
                onTextChanged: if (text !== page.model.text) page.model.text = text
                Keys.onReturnPressed: (event) => {
                    if (event.modifiers & Qt.ShiftModifier) {
                        event.accepted = false
                    } else {
                        page.model.send()
                        event.accepted = true
                    }
                }
                Keys.onEnterPressed: (event) => { page.model.send(); event.accepted = true }
            }
        }
        RoundButton {
            objectName: "send"
            Layout.preferredWidth: 48
            Layout.preferredHeight: 48
            enabled: !page.model.sending
            highlighted: true
            contentItem: Icon { name: "send"; size: 22; color: Theme.onPrimary }
            onClicked: page.model.send()
        }
    }
}
