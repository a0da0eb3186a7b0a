import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Corvane

// A line of text with a subtitle and a switch at its end.
RowLayout {
    id: row
    property string title: ""
    property string subtitle: ""
    property alias checked: toggle.checked
    signal toggled(bool on)

    spacing: 12
    ColumnLayout {
        Layout.fillWidth: true
        spacing: 2
        Text {
            Layout.fillWidth: true
            text: row.title
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            color: Theme.onSurface
            font.pixelSize: Theme.bodyLarge
        }
        Text {
            Layout.fillWidth: true
            text: row.subtitle
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            color: Theme.onSurfaceVariant
            font.pixelSize: Theme.bodySmall
        }
    }
    Switch {
        id: toggle
        objectName: row.objectName + "Switch"
        onToggled: row.toggled(checked)
    }
}
