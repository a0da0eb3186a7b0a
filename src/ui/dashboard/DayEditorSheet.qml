import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Corvane
import Corvane.Dashboard

// The day editor: one chip per day offered, marked where the tracker has the day; a tap marks or
// clears it at once.
BottomSheet {
    id: sheet
    property var service: null
    property bool tens: true
    readonly property alias model: editor

    DayEditorModel { id: editor; service: sheet.service; tens: sheet.tens }

    ColumnLayout {
        x: 16
        width: sheet.width - 32
        spacing: 10
        Text {
            objectName: "editorTitle"
            Layout.fillWidth: true
            text: editor.title
            textFormat: Text.PlainText
            font.pixelSize: Theme.titleLarge
            font.bold: true
            color: Theme.onSurface
            wrapMode: Text.Wrap
        }
        Text {
            Layout.fillWidth: true
            text: editor.hint
            textFormat: Text.PlainText
            color: Theme.onSurfaceVariant
            wrapMode: Text.Wrap
        }
        Flow {
            Layout.fillWidth: true
            Layout.bottomMargin: 16
            spacing: 8
            Repeater {
                model: editor.days
                Chip {
                    required property var modelData
                    required property int index
                    objectName: "dayChip" + index
                    checkable: true
                    checked: modelData.marked
                    enabled: modelData.enabled
                    text: modelData.label
                    onToggled: editor.toggle(index, checked)
                }
            }
        }
    }
}
