import QtQuick
import QtQuick.Controls
import Corvane

// The choice of the time zone that cuts the card reports into days. Opens at 60 % of the window
// and can be dragged up to 90 %; a row closes it with its value.
BottomSheet {
    id: sheet
    property var rows: []
    maxHeightRatio: 0.9
    snapRatios: [0.6, 0.9]

    // Opens at 60 %; the list below follows the height the sheet is dragged to.
    Item { width: 1; height: sheet.areaHeight * 0.6 - 44 }

    ListView {
        id: list
        objectName: "zoneList"
        parent: sheet.contentItem
        y: 28
        width: parent ? parent.width : 0
        height: Math.max(0, sheet.height - 28)
        clip: true
        model: sheet.rows
        header: Label {
            width: list.width
            padding: 16
            topPadding: 4
            text: Lang.tr("Времето в дейностите от картата")
            textFormat: Text.PlainText
            font.pixelSize: Theme.titleLarge
            color: Theme.onSurface
            wrapMode: Text.Wrap
        }
        delegate: Column {
            required property var modelData
            width: list.width
            Rectangle {
                visible: modelData.divider
                width: parent.width
                height: 1
                color: Theme.outlineVariant
            }
            SheetRow {
                objectName: "zone_" + modelData.value
                width: parent.width
                radio: true
                title: modelData.title
                subtitle: modelData.subtitle
                selected: modelData.selected
                onClicked: sheet.finish(modelData.value)
            }
        }
    }
}
