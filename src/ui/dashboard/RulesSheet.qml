import QtQuick
import QtQuick.Controls
import Corvane

// The rules behind a dashboard card: the title and one dotted row per line, scrolling inside at
// most 80 % of the window. It has no button: a drag down or a tap outside closes it.
BottomSheet {
    id: sheet
    property string title
    property var lines: []

    maxHeightRatio: 0.8

    Flickable {
        id: list
        objectName: "rulesList"
        width: parent.width
        height: Math.min(contentHeight, sheet.maxHeight - 28 - 16)
        contentHeight: column.implicitHeight + 16
        clip: true
        boundsBehavior: Flickable.StopAtBounds
        ScrollIndicator.vertical: ScrollIndicator {}

        Column {
            id: column
            x: 24
            width: list.width - 48
            spacing: 12
            Text {
                objectName: "rulesTitle"
                width: parent.width
                text: sheet.title
                textFormat: Text.PlainText
                font.pixelSize: Theme.titleLarge
                font.bold: true
                wrapMode: Text.Wrap
                color: Theme.onSurface
            }
            Repeater {
                model: sheet.lines
                Item {
                    objectName: "rulesLine"
                    required property string modelData
                    width: column.width
                    height: lineText.implicitHeight
                    Rectangle {
                        // Level with the middle of the line's first text line.
                        y: (lineText.font.pixelSize * lineText.lineHeight - height) / 2
                        width: 6
                        height: 6
                        radius: 3
                        color: Theme.primary
                    }
                    Text {
                        id: lineText
                        x: 18
                        width: parent.width - 18
                        text: parent.modelData
                        textFormat: Text.PlainText
                        font.pixelSize: 15
                        lineHeight: 1.35
                        wrapMode: Text.Wrap
                        color: Theme.onSurface
                    }
                }
            }
        }
    }
}
