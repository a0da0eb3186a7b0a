import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Corvane
import Corvane.CardHub

// The driver card page: the header with the card download, the four report tiles (one row from
// 720 px, else two), this week's card and the downloaded files, in a list that reloads when pulled.
// Layout only; CardHubViewModel decides every text and state.
Rectangle {
    id: hub
    objectName: "cardHub"
    property var service: null
    readonly property bool wide: width >= 720
    property CardHubViewModel model: CardHubViewModel { service: hub.service }

    color: Theme.surface
    Component.onCompleted: hub.model.open()
    Component.onDestruction: hub.model.close()

    function tint(c, fallback) { return c === "error" ? Theme.error : c === "" ? fallback : c }

    Flickable {
        id: list
        objectName: "hubList"
        anchors.fill: parent
        contentHeight: body.implicitHeight + 32
        clip: true
        boundsBehavior: Flickable.DragOverBounds

        ColumnLayout {
            id: body
            x: 12
            y: 12
            width: list.width - 24
            spacing: 12

            HubHeader {
                Layout.fillWidth: true
                model: hub.model
                wide: hub.wide
            }

            GridLayout {
                objectName: "tiles"
                Layout.fillWidth: true
                columns: hub.wide ? 4 : 2
                columnSpacing: 8
                rowSpacing: 8
                Repeater {
                    model: hub.model.tiles
                    delegate: HubTile {
                        required property var modelData
                        objectName: "tile_" + modelData.id
                        Layout.fillWidth: true
                        Layout.fillHeight: true
                        Layout.preferredWidth: 1
                        icon: modelData.icon
                        title: modelData.title
                        value: modelData.value
                        note: modelData.note
                        tint: hub.tint(modelData.color, "")
                        onTapped: hub.model.openTile(modelData.id)
                    }
                }
            }

            WeekCard {
                objectName: "weekCard"
                Layout.fillWidth: true
                visible: hub.model.hasWeek
                rows: hub.model.weekRows
            }

            FilesCard {
                objectName: "filesCard"
                Layout.fillWidth: true
                visible: hub.model.hasFiles
                model: hub.model
                viewport: list
            }
        }
    }

    PullToRefresh {
        objectName: "hubPull"
        flickable: list
        refreshing: hub.model.refreshing
        onRefresh: hub.model.refresh()
    }
}
