import QtQuick
import QtQuick.Layouts
import Corvane
import Corvane.Bans

// The bans on a route: in the route chooser (preview) the warning of the first ban met or the
// "no bans" chip; while driving (compact) one line when a ban applies within 3 hours. A tap opens
// the sheet of every ban on the route. Give it `route` (a route object of the navigation code),
// `along`, and one of `preview` or `compact`.
Item {
    id: banner
    property alias route: model.route
    property alias along: model.along
    property alias preview: model.preview
    property alias compact: model.compact
    property alias hidden: model.hidden
    readonly property alias model: model

    implicitWidth: model.mode === "line" ? line.implicitWidth : model.mode === "warning" ? warning.implicitWidth
                 : model.mode === "chip" ? chip.implicitWidth : 0
    implicitHeight: model.mode === "line" ? line.implicitHeight : model.mode === "warning" ? warning.implicitHeight
                  : model.mode === "chip" ? chip.implicitHeight : 0
    visible: model.mode !== ""

    RouteBansBannerModel { id: model }

    function openSheet() {
        const sheet = sheetComponent.createObject(banner, { sheet: model.sheet() })
        sheet.finished.connect(() => sheet.destroy())
        sheet.open()
        return sheet
    }
    Component { id: sheetComponent; BansSheet {} }

    BanLine {
        id: line
        objectName: "banLine"
        visible: model.mode === "line"
        width: banner.width
        headline: model.headline
        detail: model.detail
        onTapped: banner.openSheet()
    }
    BanWarning {
        id: warning
        objectName: "banWarning"
        visible: model.mode === "warning"
        width: Math.min(460, banner.width)
        headline: model.headline
        detail: model.detail
        more: model.more
        onTapped: banner.openSheet()
    }
    Rectangle {
        id: chip
        objectName: "noBansChip"
        visible: model.mode === "chip"
        implicitWidth: chipRow.implicitWidth + 22
        implicitHeight: chipRow.implicitHeight + 10
        width: Math.min(implicitWidth, banner.width)
        radius: 20
        color: "white"
        border.width: 0.5
        border.color: Qt.rgba(0, 0, 0, 0.12)
        RowLayout {
            id: chipRow
            x: 10
            y: 5
            width: parent.width - 22
            spacing: 6
            Icon { name: "check_circle"; size: 16; color: "#2E7D32" }
            Text {
                Layout.fillWidth: true
                text: Lang.tr("Без забрани за камиони по пътя")
                textFormat: Text.PlainText
                color: "#2E7D32"
                font.family: Theme.fontFamily
                font.pixelSize: 13
                font.weight: Font.Bold
                maximumLineCount: 1
                elide: Text.ElideRight
            }
        }
        MouseArea { anchors.fill: parent; onClicked: banner.openSheet() }
    }
}
