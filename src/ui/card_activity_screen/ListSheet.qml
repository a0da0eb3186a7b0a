import QtQuick
import QtQuick.Controls
import Corvane

// A sheet as tall as its rows ([{value, title, subtitle, selected}]); a row closes it with its
// value, and picked(value) follows.
BottomSheet {
    id: sheet
    property var rows: []
    property string rowName: "row"
    property string leadIcon
    signal picked(string value)
    onFinished: (result) => { if (result !== undefined) sheet.picked(result) }

    Flickable {
        parent: sheet.contentItem
        y: 28
        width: parent ? parent.width : 0
        height: Math.max(0, sheet.height - 28)
        contentHeight: column.implicitHeight
        clip: true
        Column {
            id: column
            width: parent.width
            Repeater {
                model: sheet.rows
                SheetRow {
                    required property var modelData
                    objectName: sheet.rowName + "_" + modelData.value
                    width: column.width
                    leadIcon: sheet.leadIcon
                    title: modelData.title
                    subtitle: modelData.subtitle || ""
                    selected: modelData.selected
                    onClicked: sheet.finish(modelData.value)
                }
            }
        }
    }
    // The sheet takes the rows' height.
    Item { width: 1; height: column.implicitHeight }
}
