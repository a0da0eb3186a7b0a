import QtQuick
import QtQuick.Layouts
import Corvane
import Corvane.Navigation

// The road stops ahead at the map's left edge: the driving-time header, up to three cards nearest
// first (compact or detailed) and the button to the full list; vertically centred and scrollable,
// showing only the parts that fit its slot whole.
// Layout only: StopsPanelModel decides.
Item {
    id: panel
    property alias screen: stops.screen
    signal stopTapped(string stopId)
    signal allTapped()

    StopsPanelModel { id: stops }

    component CardText: Text {
        Layout.fillWidth: true
        color: "black"
        font.family: Theme.fontFamily
        elide: Text.ElideRight
        maximumLineCount: 1
        textFormat: Text.PlainText
    }
    component BadgeChip: Rectangle {
        property alias text: label.text
        property alias ink: label.color
        objectName: "stopBadge"
        implicitWidth: label.implicitWidth + 10
        implicitHeight: label.implicitHeight + 4
        radius: 4
        Text {
            id: label
            anchors.centerIn: parent
            font.family: Theme.fontFamily
            font.pixelSize: 11
            font.bold: true
            textFormat: Text.PlainText
        }
    }

    // The height of the leading parts of the column that fit the slot whole: a card never shows cut.
    readonly property real wholeHeight: {
        let used = 0;
        for (let i = 0; i < column.children.length; ++i) {
            const part = column.children[i];
            if (!part.visible || part.height <= 0)
                continue;
            const next = used + (used > 0 ? column.spacing : 0) + part.height;
            if (next > panel.height)
                break;
            used = next;
        }
        return used;
    }

    width: column.width
    Flickable { // of no height, showing nothing, where not even the first part fits
        objectName: "stopsPanelView"
        y: Math.max(0, (panel.height - height) / 2)
        width: column.width
        height: panel.wholeHeight
        contentWidth: column.width
        contentHeight: column.height
        boundsBehavior: Flickable.StopAtBounds
        interactive: contentHeight > height
        clip: interactive // cards beyond the slot scroll, never spill over what stands below

        Column {
            id: column
            objectName: "stopsPanel"
            spacing: 8

            Rectangle { // the driving time left
                objectName: "stopsHeader"
                visible: stops.header !== ""
                width: Math.min(200, headerText.implicitWidth + 16)
                height: headerText.implicitHeight + 10
                radius: 8
                color: "#E6111111"
                Text {
                    id: headerText
                    x: 8
                    y: 5
                    width: Math.min(implicitWidth, 184)
                    text: stops.header
                    color: "white"
                    wrapMode: Text.WordWrap
                    font.family: Theme.fontFamily
                    font.pixelSize: 12
                    textFormat: Text.PlainText
                }
            }

            Repeater {
                model: stops.cards
                delegate: Rectangle {
                    id: card
                    required property var modelData
                    required property int index
                    objectName: "stopCard_" + index
                    radius: 10
                    color: Qt.rgba(1, 1, 1, 0.94)
                    border.color: Qt.rgba(0, 0, 0, 0.14)
                    opacity: modelData.dimmed ? 0.6 : 1

                    readonly property real maxWidth: stops.detailed ? 225 : 150
                    width: Math.min(maxWidth, content.implicitWidth + 16)
                    height: content.implicitHeight + 14

                    RowLayout {
                        id: content
                        x: 8
                        y: 7
                        width: card.width - 16
                        spacing: stops.detailed ? 8 : 6

                        StopIcon {
                            Layout.alignment: Qt.AlignTop
                            stop: card.modelData.icon
                            size: stops.detailed ? 40 : 38
                        }
                        ColumnLayout { // compact: distance and arrival in
                            visible: !stops.detailed
                            Layout.fillWidth: true
                            spacing: 1
                            CardText {
                                text: card.modelData.distance
                                font.pixelSize: 17
                                font.weight: Font.ExtraBold
                            }
                            CardText {
                                text: card.modelData.eta
                                color: "#424242"
                                font.pixelSize: 12
                            }
                        }
                        BadgeChip { // the chip of a compact card
                            visible: !stops.detailed && card.modelData.badge !== ""
                            text: card.modelData.badge
                            color: card.modelData.badgeColor
                            ink: card.modelData.badgeInk
                        }
                        ColumnLayout { // detailed: distance and arrival, name, kind and time, badge
                            visible: stops.detailed
                            Layout.fillWidth: true
                            spacing: 1
                            CardText {
                                text: card.modelData.distance + "  " + card.modelData.arrival
                                font.pixelSize: 16
                                font.weight: Font.ExtraBold
                            }
                            CardText {
                                text: card.modelData.name
                                font.pixelSize: 13
                                font.bold: true
                            }
                            CardText {
                                text: card.modelData.kindLine
                                color: "#616161"
                                font.pixelSize: 11
                            }
                            BadgeChip {
                                visible: card.modelData.badge !== ""
                                Layout.topMargin: 3
                                text: card.modelData.badge
                                color: card.modelData.badgeColor
                                ink: card.modelData.badgeInk
                            }
                        }
                    }
                    TapHandler { onTapped: panel.stopTapped(card.modelData.id) }
                }
            }

            Rectangle { // to the full list
                objectName: "stopsAll"
                visible: stops.allText !== ""
                width: allText.implicitWidth + 24
                height: 32
                radius: 16
                color: "#E6111111"
                Text {
                    id: allText
                    anchors.centerIn: parent
                    text: stops.allText
                    color: "white"
                    font.family: Theme.fontFamily
                    font.pixelSize: 13
                    font.bold: true
                    textFormat: Text.PlainText
                }
                TapHandler { onTapped: panel.allTapped() }
            }
        }
    }
}
