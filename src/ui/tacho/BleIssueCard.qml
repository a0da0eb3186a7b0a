import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Corvane
import Corvane.Tacho

// The Bluetooth problem card of the service's current issue, with one button that tries to fix
// it; no issue: no size at all.
Item {
    id: card
    required property var service
    readonly property alias model: cardModel

    BleIssueCardModel { id: cardModel; service: card.service }

    visible: cardModel.shown
    implicitWidth: cardModel.shown ? 320 : 0
    implicitHeight: cardModel.shown ? row.implicitHeight + 28 : 0

    Rectangle {
        anchors.fill: parent
        visible: cardModel.shown
        radius: 18
        color: Qt.rgba(1, 0.655, 0.149, 0.14)
        border.width: 1
        border.color: Qt.rgba(1, 0.655, 0.149, 0.5)

        RowLayout {
            id: row
            anchors { left: parent.left; right: parent.right; verticalCenter: parent.verticalCenter; margins: 14 }
            spacing: 12
            Icon { name: cardModel.icon; size: 30; color: "#FFA726" }
            ColumnLayout {
                Layout.fillWidth: true
                spacing: 2
                Text {
                    objectName: "bleIssueTitle"
                    Layout.fillWidth: true
                    text: cardModel.title
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    font.pixelSize: 15
                    font.weight: Font.ExtraBold
                    color: Theme.onSurface
                }
                Text {
                    objectName: "bleIssueText"
                    Layout.fillWidth: true
                    text: cardModel.text
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    font.pixelSize: 13
                    color: Theme.onSurfaceVariant
                }
            }
            BusyButton {
                objectName: "bleIssueFix"
                visible: cardModel.action !== ""
                busy: cardModel.busy
                text: cardModel.action
                onClicked: cardModel.fix()
            }
        }
    }
}
