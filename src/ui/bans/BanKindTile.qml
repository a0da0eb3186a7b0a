import QtQuick
import Corvane
import Corvane.Bans

// The icon tile of a ban kind in the colours of its tone, with an optional flag badge.
Item {
    id: tile
    property string kind
    property string flag: ""
    property string tone: "plain"
    property real size: 42

    width: flag !== "" ? size + 5 : size
    height: width

    Rectangle {
        id: box
        width: tile.size
        height: tile.size
        radius: 0.3 * tile.size
        color: tile.tone === "on" ? Qt.rgba(0xE5 / 255, 0x39 / 255, 0x35 / 255, 0.18)
             : tile.tone === "soon" ? Qt.rgba(0xFB / 255, 0x8C / 255, 0, 0.16)
             : Qt.rgba(Theme.onSurface.r, Theme.onSurface.g, Theme.onSurface.b, 0.07)
        Icon {
            anchors.centerIn: parent
            name: BanTexts.kindIcon(tile.kind)
            size: 0.52 * tile.size
            objectName: "kindIcon"
            // Inked for the tile as it shows on the card (its tint over the card's surface).
            color: tile.tone === "on" ? Theme.ink("#FF8A80", Qt.tint(Theme.surfaceContainer, box.color))
                 : tile.tone === "soon" ? Theme.ink("#FFB74D", Qt.tint(Theme.surfaceContainer, box.color))
                 : Theme.onSurfaceVariant
        }
    }
    Rectangle {
        visible: tile.flag !== ""
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        width: badge.width + 4
        height: badge.height + 4
        radius: 6
        color: Theme.surfaceContainer
        BanFlag {
            id: badge
            anchors.centerIn: parent
            code: tile.flag
            size: 0.42 * tile.size
        }
    }
}
