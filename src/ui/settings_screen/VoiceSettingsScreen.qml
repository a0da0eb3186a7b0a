import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Corvane
import Corvane.Settings

// The voice page: where spoken guidance works. VoiceSettingsModel reads the speech state while the
// page is open.
Page {
    id: page
    objectName: "voiceSettingsScreen"
    property VoiceSettingsModel model: VoiceSettingsModel {}

    title: Lang.tr("Глас в навигацията")
    background: Rectangle { color: Theme.surface }
    Component.onDestruction: if (page.model) page.model.close()

    header: ToolBar {
        implicitHeight: 56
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

    // Without a speech engine: where the voice works.
    Text {
        objectName: "voiceNote"
        anchors.centerIn: parent
        visible: page.model.voiceRows.length === 0
        width: Math.min(parent.width - 48, 480)
        horizontalAlignment: Text.AlignHCenter
        wrapMode: Text.Wrap
        textFormat: Text.PlainText
        text: page.model.note
        color: Theme.onSurfaceVariant
        font.pixelSize: Theme.bodyLarge
    }

    // With one: the voices of the language; a tap chooses one.
    ListView {
        objectName: "voiceList"
        anchors.fill: parent
        visible: count > 0
        clip: true
        model: page.model.voiceRows
        delegate: ItemDelegate {
            id: voiceRow
            required property var modelData
            objectName: "voice_" + modelData.id
            width: ListView.view.width
            onClicked: page.model.choose(modelData.id)
            contentItem: RowLayout {
                spacing: 16
                Icon {
                    name: voiceRow.modelData.selected ? "radio_button_checked" : "radio_button_unchecked"
                    color: voiceRow.modelData.selected ? Theme.primary : Theme.onSurfaceVariant
                }
                Text {
                    Layout.fillWidth: true
                    text: voiceRow.modelData.name
                    textFormat: Text.PlainText
                    elide: Text.ElideRight
                    color: Theme.onSurface
                    font.pixelSize: Theme.bodyLarge
                }
            }
        }
    }
}
