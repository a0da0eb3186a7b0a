import QtQuick
import Corvane
import Corvane.CardReports

// The key to the calendar's marks.
Flow {
    spacing: 12
    Repeater {
        model: CompMarks.legend()
        Row {
            required property var modelData
            spacing: 4
            MarkIcon { kind: modelData.kind; anchors.verticalCenter: parent.verticalCenter }
            Text {
                text: modelData.text
                textFormat: Text.PlainText
                color: Theme.onSurface
                font.family: Theme.fontFamily
                font.pixelSize: 12
            }
        }
    }
}
