import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Corvane
import Corvane.CardReports

// The compensation marks of one card day on the day page; a row opens the compensations page at
// that day. Nothing while the store's calendar is of another zone or marks nothing that day.
ColumnLayout {
    id: section
    property string day
    property string tz
    objectName: "dayCompensations"
    visible: model.rows.length > 0
    spacing: 0
    property DayCompensationsModel model: DayCompensationsModel { day: section.day; tz: section.tz }

    Text {
        Layout.fillWidth: true
        Layout.topMargin: 16
        text: Lang.tr("Компенсации")
        textFormat: Text.PlainText
        color: Theme.onSurface
        font.family: Theme.fontFamily
        font.pixelSize: Theme.titleMedium
        font.weight: Font.DemiBold
    }
    Repeater {
        model: section.model.rows
        AbstractButton {
            id: row
            required property var modelData
            required property int index
            objectName: "compMark_" + index
            Layout.fillWidth: true
            implicitHeight: Math.max(48, line.implicitHeight + 8)
            onClicked: section.model.openDay()
            background: Rectangle {
                color: Theme.onSurface
                opacity: row.pressed ? 0.12 : row.hovered ? 0.06 : 0
            }
            contentItem: RowLayout {
                id: line
                spacing: 12
                MarkIcon { kind: row.modelData.kind; size: 18 }
                Column {
                    Layout.fillWidth: true
                    Text {
                        width: parent.width
                        text: row.modelData.text
                        textFormat: Text.PlainText
                        wrapMode: Text.Wrap
                        color: Theme.onSurface
                        font.family: Theme.fontFamily
                        font.pixelSize: 14
                    }
                    Text {
                        width: parent.width
                        text: row.modelData.status
                        textFormat: Text.PlainText
                        color: Tones.color(row.modelData.tone)
                        font.family: Theme.fontFamily
                        font.pixelSize: 12
                    }
                }
                Icon { name: "chevron_right"; color: Theme.onSurfaceVariant }
            }
        }
    }
}
