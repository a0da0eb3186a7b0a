import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Corvane
import Corvane.Offline

// The map style page: a grid of style cards, the selected one framed and checked.
// Layout only; MapStyleModel decides the cards.
Page {
    id: page
    property MapStyleModel model: MapStyleModel {}

    title: page.model.title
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

    GridView {
        id: grid
        anchors.fill: parent
        anchors.margins: 12
        clip: true
        readonly property int columns: page.width >= 600 ? 3 : 2
        cellWidth: Math.floor(width / columns)
        cellHeight: Math.floor(cellWidth / 0.82)
        model: page.model.cards

        delegate: Item {
            width: grid.cellWidth
            height: grid.cellHeight
            Rectangle {
                id: card
                objectName: "card_" + modelData.key
                anchors.fill: parent
                anchors.margins: 6
                radius: 16
                clip: true
                color: Theme.surfaceContainerHigh
                border.width: modelData.selected ? 3 : 0
                border.color: Theme.primary

                ColumnLayout {
                    anchors.fill: parent
                    anchors.margins: card.border.width
                    spacing: 0

                    Item {
                        Layout.fillWidth: true
                        Layout.fillHeight: true
                        clip: true

                        // The own style: a globe over downloaded, free and night symbols.
                        Column {
                            anchors.centerIn: parent
                            visible: modelData.own
                            spacing: 8
                            Icon { anchors.horizontalCenter: parent.horizontalCenter; name: "public"; size: 56; color: Theme.primary }
                            Row {
                                anchors.horizontalCenter: parent.horizontalCenter
                                spacing: 12
                                Icon { name: "download_done"; size: 20; color: Theme.onSurfaceVariant }
                                Icon { name: "money_off"; size: 20; color: Theme.onSurfaceVariant }
                                Icon { name: "dark_mode"; size: 20; color: Theme.onSurfaceVariant }
                            }
                        }
                        Image {
                            id: picture
                            objectName: "preview_" + modelData.key
                            anchors.fill: parent
                            visible: !modelData.own && !modelData.broken
                            source: modelData.picture
                            asynchronous: true
                            cache: true
                            fillMode: Image.PreserveAspectCrop
                        }
                        BusyIndicator {
                            anchors.centerIn: parent
                            visible: picture.visible && picture.status === Image.Loading
                            running: visible
                            implicitWidth: 28
                            implicitHeight: 28
                        }
                        Icon {
                            objectName: "failed_" + modelData.key
                            anchors.centerIn: parent
                            visible: !modelData.own && (modelData.broken || picture.status === Image.Error)
                            name: "map"
                            size: 48
                            color: Theme.onSurfaceVariant
                        }
                    }

                    RowLayout {
                        Layout.fillWidth: true
                        Layout.margins: 10
                        spacing: 6
                        ColumnLayout {
                            Layout.fillWidth: true
                            spacing: 2
                            Label {
                                Layout.fillWidth: true
                                text: modelData.name
                                textFormat: Text.PlainText
                                font.bold: true
                                elide: Text.ElideRight
                                maximumLineCount: 1
                                color: Theme.onSurface
                            }
                            Label {
                                Layout.fillWidth: true
                                text: modelData.subtitle
                                textFormat: Text.PlainText
                                wrapMode: Text.Wrap
                                maximumLineCount: 2
                                elide: Text.ElideRight
                                font.pixelSize: Theme.bodySmall
                                color: Theme.onSurfaceVariant
                            }
                        }
                        Icon {
                            objectName: "check_" + modelData.key
                            visible: modelData.selected
                            name: "check_circle"
                            color: Theme.primary
                        }
                    }
                }
                MouseArea {
                    anchors.fill: parent
                    onClicked: page.model.choose(modelData.key)
                }
            }
        }
    }
}
