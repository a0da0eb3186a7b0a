import QtQuick
import QtQuick.Layouts
import Corvane

// The downloaded card files, newest first, in a card that opens to list them: each with whose card
// it is (else its file name), when it was read and whether the server has it. Rows are made only
// while the card is open, and only those the page's list shows: a driver with thousands of files
// scrolls through them without the page building them all.
Rectangle {
    id: card
    property var model
    // The page's list that scrolls this card; without one every row is made.
    property Flickable viewport: null
    readonly property int rowHeight: 48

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
        Item {
            id: rowsArea
            width: card.width
            height: card.model.files.count * card.rowHeight + 8
            // Where the page's view starts, from the top of the rows: read again as the page
            // scrolls, resizes or moves this card.
            readonly property real shownTop: {
                const page = card.viewport
                if (!page || !tile.expanded)
                    return 0
                void (page.height + card.y + tile.height)
                return page.contentY - rowsArea.mapToItem(page.contentItem, 0, 0).y
            }

            ListView {
                id: rows
                objectName: "fileRows"
                interactive: false
                currentIndex: -1
                width: parent.width
                height: card.viewport ? Math.min(rowsArea.height, card.viewport.height) : rowsArea.height
                y: Math.max(0, Math.min(rowsArea.shownTop, rowsArea.height - height))
                // Shows the rows at its place; rows put in above the shown ones move the list's
                // origin, not the rows.
                function place() {
                    if (contentY !== originY + y)
                        contentY = originY + y
                }
                onYChanged: place()
                onOriginYChanged: place()
                onCountChanged: place()
                model: tile.expanded ? card.model.files : null
                delegate: Item {
                    required property string title
                    required property string subtitle
                    required property bool sent
                    required property int index
                    objectName: "fileRow_" + index
                    width: ListView.view.width
                    height: card.rowHeight
                    Icon {
                        id: rowIcon
                        x: 16
                        anchors.verticalCenter: parent.verticalCenter
                        name: sent ? "cloud_done" : "cloud_upload"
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
                            text: title
                            elide: Text.ElideRight
                            maximumLineCount: 1
                            font.pixelSize: 14
                            color: Theme.onSurface
                            textFormat: Text.PlainText
                        }
                        Text {
                            objectName: "fileSubtitle"
                            width: parent.width
                            text: subtitle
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
