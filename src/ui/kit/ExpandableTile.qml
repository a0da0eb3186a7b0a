import QtQuick
import Corvane

// A list row that opens to show more. With a `stateKey` it remembers whether it was open, so a
// rebuilt list shows it as the driver left it. A `leading` component stands in for the icon (a flag) and a
// `subtitleItem` component for the subtitle text (a chip, a row of chips); toggled(expanded) follows each tap.
Column {
    id: tile
    property string title
    property string subtitle
    property string icon: ""
    property Component leading: null
    property Component subtitleItem: null
    property string stateKey: ""
    property bool initiallyExpanded: false
    property bool expanded: stateKey !== "" ? KitMemory.expanded(stateKey, initiallyExpanded) : initiallyExpanded
    default property alias content: bodyColumn.data
    signal toggled(bool expanded)

    function toggle() {
        expanded = !expanded
        if (stateKey !== "")
            KitMemory.setExpanded(stateKey, expanded)
        toggled(expanded)
    }

    width: parent ? parent.width : implicitWidth

    Rectangle {
        objectName: tile.objectName !== "" ? tile.objectName + "_header" : ""
        width: parent.width
        height: Math.max(56, texts.implicitHeight + 16)
        color: headerArea.pressed ? Qt.rgba(Theme.onSurface.r, Theme.onSurface.g, Theme.onSurface.b, 0.1)
                                  : "transparent"
        Icon {
            id: leadingIcon
            visible: tile.icon !== "" && tile.leading === null
            name: tile.icon
            color: Theme.onSurfaceVariant
            anchors.left: parent.left
            anchors.leftMargin: 16
            anchors.verticalCenter: parent.verticalCenter
        }
        Loader {
            id: leadingItem
            active: tile.leading !== null
            sourceComponent: tile.leading
            anchors.left: parent.left
            anchors.leftMargin: 16
            anchors.verticalCenter: parent.verticalCenter
        }
        Column {
            id: texts
            anchors.left: leadingItem.active ? leadingItem.right : leadingIcon.visible ? leadingIcon.right : parent.left
            anchors.leftMargin: 16
            anchors.right: chevron.left
            anchors.rightMargin: 8
            anchors.verticalCenter: parent.verticalCenter
            Text {
                width: parent.width
                text: tile.title
                color: Theme.onSurface
                font.family: Theme.fontFamily
                font.pixelSize: 16
                elide: Text.ElideRight
                textFormat: Text.PlainText
            }
            Loader {
                width: parent.width
                active: tile.subtitleItem !== null
                visible: active
                sourceComponent: tile.subtitleItem
            }
            Text {
                width: parent.width
                visible: tile.subtitle !== "" && tile.subtitleItem === null
                text: tile.subtitle
                color: Theme.onSurfaceVariant
                font.family: Theme.fontFamily
                font.pixelSize: 14
                elide: Text.ElideRight
                textFormat: Text.PlainText
            }
        }
        Icon {
            id: chevron
            name: "expand_more"
            color: Theme.onSurfaceVariant
            rotation: tile.expanded ? 180 : 0
            anchors.right: parent.right
            anchors.rightMargin: 16
            anchors.verticalCenter: parent.verticalCenter
            Behavior on rotation { NumberAnimation { duration: 150 } }
        }
        MouseArea {
            id: headerArea
            anchors.fill: parent
            onClicked: tile.toggle()
        }
    }

    Item {
        id: body
        width: parent.width
        visible: tile.expanded
        // The body's content stands in a column whose height is read, not the children's rect:
        // tiles nested in a tile would otherwise measure each other in a loop.
        height: tile.expanded ? bodyColumn.implicitHeight : 0
        Column {
            id: bodyColumn
            width: parent.width
        }
    }
}
