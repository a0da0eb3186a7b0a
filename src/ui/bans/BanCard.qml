import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Corvane
import Corvane.Bans

// The card of one ban, from a card map of the view-models (BanCardFields): the kind tile, title
// and status, the rule pills, roads, vehicles and note, the exemptions that open on a tap, and the
// source. Only the exemption list's open state lives here.
Rectangle {
    id: root
    property var card: ({})
    property bool expanded: false
    readonly property string tone: root.card.tone || "plain"
    readonly property color muted: Theme.onSurfaceVariant

    implicitHeight: column.implicitHeight + 20
    radius: 16
    color: tone === "on" ? Qt.tint(Theme.surfaceContainer, Qt.rgba(0xE5 / 255, 0x39 / 255, 0x35 / 255, 0.07))
                         : Theme.surfaceContainer
    border.width: 1
    border.color: tone === "on" ? Qt.rgba(0xE5 / 255, 0x39 / 255, 0x35 / 255, 0.45)
                                : Qt.rgba(Theme.onSurface.r, Theme.onSurface.g, Theme.onSurface.b, 0.08)

    ColumnLayout {
        id: column
        x: 12
        y: 12
        width: parent.width - 24
        spacing: 0

        RowLayout {
            Layout.fillWidth: true
            spacing: 12
            BanKindTile {
                Layout.alignment: Qt.AlignTop
                kind: root.card.kind || ""
                flag: root.card.flag || ""
                tone: root.tone
            }
            ColumnLayout {
                Layout.fillWidth: true
                Layout.alignment: Qt.AlignTop
                spacing: 3
                Text {
                    objectName: "cardTitle"
                    Layout.fillWidth: true
                    text: root.card.title || ""
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    color: Theme.onSurface
                    font.family: Theme.fontFamily
                    font.pixelSize: 16
                    font.weight: Font.ExtraBold
                    lineHeight: 1.25
                }
                Text {
                    objectName: "cardStatus"
                    Layout.fillWidth: true
                    visible: text !== ""
                    text: root.card.status || ""
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    // The tone's colour as ink for the card, darkened in the light scheme.
                    color: root.tone === "on" ? Theme.ink("#FF8A80", root.color)
                         : root.tone === "soon" ? Theme.ink("#FFB74D", root.color) : root.muted
                    font.family: Theme.fontFamily
                    font.pixelSize: 14
                    font.weight: Font.ExtraBold
                    lineHeight: 1.25
                }
            }
        }

        Flow {
            Layout.fillWidth: true
            Layout.topMargin: 10
            spacing: 6
            visible: root.card.manual || (root.card.pills || []).length > 0
            BanPill {
                objectName: "manualPill"
                visible: !!root.card.manual
                text: Lang.tr("Извънредна забрана")
                background: "#FFD21F"
                foreground: "#15171A"
                strong: true
            }
            Repeater {
                model: root.card.pills || []
                delegate: BanPill { required property var modelData; text: modelData }
            }
        }

        Repeater {
            model: [
                { icon: "route", text: root.card.roads || "" },
                { icon: "local_shipping", text: root.card.vehicle || "" },
                { icon: "info", text: root.card.note || "" }
            ]
            delegate: RowLayout {
                required property var modelData
                Layout.fillWidth: true
                Layout.topMargin: 6
                visible: modelData.text !== ""
                spacing: 8
                Icon { Layout.alignment: Qt.AlignTop; name: modelData.icon; size: 16; color: root.muted }
                Text {
                    Layout.fillWidth: true
                    text: modelData.text
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    color: Theme.onSurface
                    font.family: Theme.fontFamily
                    font.pixelSize: 14
                    lineHeight: 1.3
                }
            }
        }

        ItemDelegate {
            objectName: "exemptions"
            Layout.fillWidth: true
            Layout.topMargin: 2
            visible: (root.card.exemptions || []).length > 0
            topPadding: 6
            bottomPadding: 6
            leftPadding: 0
            rightPadding: 0
            background: Rectangle {
                radius: 8
                color: parent.pressed ? Qt.rgba(Theme.onSurface.r, Theme.onSurface.g, Theme.onSurface.b, 0.1) : "transparent"
            }
            onClicked: root.expanded = !root.expanded
            contentItem: RowLayout {
                spacing: 8
                Icon { name: "verified_user"; size: 16; color: root.muted }
                Text {
                    Layout.fillWidth: true
                    text: root.card.exemptionsTitle || ""
                    textFormat: Text.PlainText
                    color: Theme.onSurface
                    font.family: Theme.fontFamily
                    font.pixelSize: 14
                    font.weight: Font.DemiBold
                }
                Icon { name: root.expanded ? "expand_less" : "expand_more"; size: 20; color: root.muted }
            }
        }
        Column {
            objectName: "exemptionList"
            Layout.fillWidth: true
            Layout.leftMargin: 24
            Layout.bottomMargin: 4
            visible: root.expanded && (root.card.exemptions || []).length > 0
            spacing: 3
            Repeater {
                model: root.card.exemptions || []
                delegate: Text {
                    required property var modelData
                    width: parent.width
                    text: "• " + modelData
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    color: root.muted
                    font.family: Theme.fontFamily
                    font.pixelSize: 13
                    lineHeight: 1.3
                }
            }
        }

        Item { Layout.preferredHeight: 4; visible: !sourceRow.visible }
        RowLayout {
            id: sourceRow
            Layout.fillWidth: true
            visible: (root.card.sourceButton || "") !== "" || !!root.card.unofficial
            spacing: 8
            Button {
                objectName: "sourceButton"
                visible: (root.card.sourceButton || "") !== ""
                flat: true
                padding: 4
                icon.width: 16
                icon.height: 16
                contentItem: Row {
                    spacing: 6
                    Icon { name: "open_in_new"; size: 16; color: Theme.primary; anchors.verticalCenter: parent.verticalCenter }
                    Text {
                        anchors.verticalCenter: parent.verticalCenter
                        text: root.card.sourceButton || ""
                        textFormat: Text.PlainText
                        color: Theme.primary
                        font.family: Theme.fontFamily
                        font.pixelSize: 13
                        font.weight: Font.DemiBold
                    }
                }
                onClicked: BanTexts.openSource(root.card.source)
            }
            Text {
                objectName: "unofficial"
                Layout.fillWidth: true
                visible: !!root.card.unofficial
                text: Lang.tr("неофициален – провери")
                textFormat: Text.PlainText
                elide: Text.ElideRight
                color: root.muted
                font.family: Theme.fontFamily
                font.pixelSize: 12
            }
        }
    }
}
