import QtQuick
import QtQuick.Controls
import Corvane

// The detail sheet of a day or a trip: a title and lines ({text, style, color}; style "plain",
// "bold", "small", "heading", "point" with a dot in `color`, or "gap"). Opens at half the window
// and drags up to 0.9 of it.
BottomSheet {
    id: sheet
    objectName: "travelSheet"
    property string title
    property var lines: []

    function showSheet(content) {
        if (!content || content.title === undefined)
            return
        title = content.title
        lines = content.lines
        open()
    }

    maxHeightRatio: 0.9
    snapRatios: [0.5, 0.9]
    focus: true
    onOpened: snapHeight = areaHeight * 0.5

    // As tall as the sheet may grow, so the sheet does not size itself by its list; the list
    // itself fills what is shown.
    Item {
        width: sheet.width
        height: Math.max(0, sheet.maxHeight - 44)
        ListView {
            objectName: "sheetLines"
            x: 20
            width: parent.width - 40
            height: Math.max(0, sheet.shownHeight - 28)
            clip: true
            model: sheet.lines
            header: Column {
                width: ListView.view.width
                Text {
                    objectName: "sheetTitle"
                    width: parent.width
                    text: sheet.title
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    color: Theme.onSurface
                    font.family: Theme.fontFamily
                    font.pixelSize: Theme.titleLarge
                }
                Item { width: 1; height: 8 }
            }
            footer: Item { width: 1; height: 24 }
            delegate: Item {
                id: row
                required property var modelData
                width: ListView.view.width
                height: modelData.style === "gap" ? 8 : text.implicitHeight + 4
                Rectangle {
                    visible: row.modelData.style === "point"
                    x: 0
                    y: 2 + 5
                    width: 10
                    height: 10
                    radius: 5
                    color: row.modelData.color !== "" ? row.modelData.color : "transparent"
                }
                Text {
                    id: text
                    visible: row.modelData.style !== "gap"
                    x: row.modelData.style === "point" ? 18 : 0
                    y: 2
                    width: parent.width - x
                    text: row.modelData.text
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    color: row.modelData.style === "small" ? Theme.onSurfaceVariant : Theme.onSurface
                    font.family: Theme.fontFamily
                    font.pixelSize: row.modelData.style === "small" ? 12 : row.modelData.style === "heading" ? 14 : 15
                    font.weight: row.modelData.style === "bold" ? Font.DemiBold
                               : row.modelData.style === "heading" ? Font.Medium : Font.Normal
                }
            }
        }
    }
}
