import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Corvane
import Corvane.Bans

// The bans on a route: a card for every ban met, the other bans ahead, the note and the way to the
// ban map. Shows the snapshot `sheet` (RouteBansBannerModel.sheet()) taken when it opened.
BottomSheet {
    id: sheet
    property var sheet: ({ hits: [], others: [], note: "" })
    maxHeightRatio: 0.85

    Flickable {
        width: parent.width
        height: Math.min(contentHeight, sheet.maxHeight - 44)
        contentHeight: column.implicitHeight + 16
        clip: true
        ColumnLayout {
            id: column
            x: 16
            width: parent.width - 32
            spacing: 0
            RowLayout {
                Layout.fillWidth: true
                Layout.bottomMargin: 14
                spacing: 12
                BanSign { size: 30 }
                Text {
                    Layout.fillWidth: true
                    text: Lang.tr("Забрани за камиони по маршрута")
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    color: Theme.onSurface
                    font.family: Theme.fontFamily
                    font.pixelSize: 20
                    font.weight: Font.ExtraBold
                }
            }
            RowLayout {
                objectName: "noHits"
                Layout.fillWidth: true
                Layout.bottomMargin: 10
                visible: sheet.sheet.hits.length === 0
                spacing: 10
                Icon { name: "check_circle"; color: "#66BB6A" }
                Text {
                    Layout.fillWidth: true
                    text: Lang.tr("По изчислените часове маршрутът не попада в забрана.")
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    color: Theme.onSurface
                    font.family: Theme.fontFamily
                    font.pixelSize: 14
                }
            }
            Repeater {
                model: sheet.sheet.hits
                delegate: BanCard { required property var modelData; Layout.fillWidth: true; Layout.bottomMargin: 10; card: modelData }
            }
            Text {
                Layout.fillWidth: true
                Layout.leftMargin: 2
                Layout.rightMargin: 2
                Layout.topMargin: 8
                Layout.bottomMargin: 10
                visible: sheet.sheet.others.length > 0
                text: Lang.tr("Други забрани по пътя (не те засягат по тези часове)").toUpperCase()
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                color: Theme.onSurfaceVariant
                font.family: Theme.fontFamily
                font.pixelSize: 12
                font.weight: Font.Bold
                font.letterSpacing: 0.6
            }
            Repeater {
                model: sheet.sheet.others
                delegate: BanCard { required property var modelData; Layout.fillWidth: true; Layout.bottomMargin: 10; card: modelData }
            }
            Text {
                objectName: "sheetNote"
                Layout.fillWidth: true
                Layout.topMargin: 4
                text: sheet.sheet.note
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                color: Theme.onSurfaceVariant
                font.family: Theme.fontFamily
                font.pixelSize: 12
            }
            Button {
                objectName: "openBanMap"
                Layout.fillWidth: true
                Layout.topMargin: 12
                flat: false
                icon.name: ""
                contentItem: Row {
                    spacing: 8
                    Icon { name: "map"; size: 18; color: Theme.primary; anchors.verticalCenter: parent.verticalCenter }
                    Text {
                        anchors.verticalCenter: parent.verticalCenter
                        text: Lang.tr("Карта на забраните в Европа")
                        textFormat: Text.PlainText
                        color: Theme.primary
                        font.family: Theme.fontFamily
                        font.pixelSize: 14
                        font.weight: Font.DemiBold
                    }
                }
                background: Rectangle {
                    radius: 20
                    color: "transparent"
                    border.width: 1
                    border.color: Theme.outline
                }
                onClicked: {
                    sheet.close()
                    BanTexts.openMap()
                }
            }
        }
    }
}
