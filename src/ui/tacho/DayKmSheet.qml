import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Corvane
import Corvane.Tacho

// The driven kilometres per day in a bottom sheet, at most 85 % of the window. `body` is the list
// shown; the card hub's day list can take its place.
BottomSheet {
    id: sheet
    required property var service
    property Component body: dayKmList
    maxHeightRatio: 0.85

    DayKmSheetModel { id: kmModel; service: sheet.service }
    Component.onCompleted: kmModel.opened()
    onFinished: sheet.destroy()

    Loader {
        width: parent.width
        sourceComponent: sheet.body
    }

    Component {
        id: dayKmList
        Flickable {
            width: parent ? parent.width : 0
            height: Math.min(contentHeight, sheet.maxHeight - 44)
            contentHeight: list.implicitHeight + 24
            clip: true
            ColumnLayout {
                id: list
                x: 16
                width: parent.width - 32
                spacing: 6
                Text { text: Lang.tr("Изминати км по дни"); font.pixelSize: Theme.titleLarge; font.bold: true; color: Theme.onSurface; textFormat: Text.PlainText }
                Text {
                    objectName: "dayKmEmpty"
                    visible: kmModel.empty
                    text: Lang.tr("Още няма км от тахографа.")
                    color: Theme.onSurfaceVariant
                    textFormat: Text.PlainText
                }
                Repeater {
                    model: kmModel.rows
                    delegate: RowLayout {
                        required property var modelData
                        Layout.fillWidth: true
                        Text { Layout.fillWidth: true; text: modelData.date; color: Theme.onSurface; textFormat: Text.PlainText }
                        Text { text: modelData.source; color: Theme.onSurfaceVariant; textFormat: Text.PlainText }
                        Text { text: modelData.km + " " + Lang.tr("км"); font.bold: true; color: Theme.onSurface; textFormat: Text.PlainText }
                    }
                }
            }
        }
    }
}
