import QtQuick
import QtQuick.Layouts
import Corvane

// The downloaded card files, newest first, in a card that opens to list them: each with whose card
// it is (else its file name), when it was read and whether the server has it.
Rectangle {
    id: card
    property var model

    implicitHeight: tile.implicitHeight
    radius: 20
    clip: true
    color: Theme.surfaceContainer
    border.color: Qt.rgba(Theme.outlineVariant.r, Theme.outlineVariant.g, Theme.outlineVariant.b, 0.35)

    ExpandableTile {
        id: tile
        objectName: "filesTile"
        width: card.width
        icon: card.model.filesAllSent ? "cloud_done" : "cloud_upload"
        title: card.model.filesTitle
        subtitle: card.model.filesSubtitle
        Column {
            width: card.width
            bottomPadding: 8
            Repeater {
                model: card.model.fileRows
                delegate: Item {
                    required property var modelData
                    required property int index
                    objectName: "fileRow_" + index
                    width: card.width
                    height: 48
                    Icon {
                        id: rowIcon
                        x: 16
                        anchors.verticalCenter: parent.verticalCenter
                        name: modelData.sent ? "cloud_done" : "cloud_upload"
                        size: 20
                        color: Theme.onSurfaceVariant
                    }
                    Column {
                        anchors.left: rowIcon.right
                        anchors.leftMargin: 16
                        anchors.right: parent.right
                        anchors.rightMargin: 16
                        anchors.verticalCenter: parent.verticalCenter
                        Text {
                            objectName: "fileTitle"
                            width: parent.width
                            text: modelData.title
                            elide: Text.ElideRight
                            maximumLineCount: 1
                            font.pixelSize: 14
                            color: Theme.onSurface
                            textFormat: Text.PlainText
                        }
                        Text {
                            width: parent.width
                            text: modelData.subtitle
                            elide: Text.ElideRight
                            font.pixelSize: 12
                            color: Theme.onSurfaceVariant
                            textFormat: Text.PlainText
                        }
                    }
                }
            }
        }
    }
}
