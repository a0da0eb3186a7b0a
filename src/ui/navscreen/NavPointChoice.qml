import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Corvane

// What a picked point becomes: the next point of the route ("next") or the new destination
// ("dest"); closed any other way it answers nothing. Layout only.
BottomSheet {
    id: sheet
    objectName: "pointChoice"
    property var points: null

    Column {
        width: sheet.width
        spacing: 8

        RowLayout {
            x: 16
            width: parent.width - 32
            spacing: 12
            Icon { name: "place"; size: 32; color: "#EF6C00" }
            Column {
                Layout.fillWidth: true
                Text {
                    width: parent.width
                    text: sheet.points ? sheet.points.pickedName : ""
                    color: Theme.onSurface
                    font.family: Theme.fontFamily
                    font.pixelSize: 20
                    font.bold: true
                    wrapMode: Text.Wrap
                    maximumLineCount: 2
                    elide: Text.ElideRight
                    textFormat: Text.PlainText
                }
                Text {
                    text: sheet.points ? sheet.points.pickedCoords : ""
                    color: Theme.onSurfaceVariant
                    font.family: Theme.fontFamily
                    font.pixelSize: 12
                    textFormat: Text.PlainText
                }
            }
        }
        BusyButton {
            objectName: "choiceNext"
            x: 16
            width: parent.width - 32
            height: 48
            iconName: "add_location_alt"
            text: Lang.tr("Следваща точка")
            onClicked: sheet.finish("next")
        }
        Text {
            x: 16
            width: parent.width - 32
            horizontalAlignment: Text.AlignHCenter
            text: Lang.tr("Първо тук, после по маршрута – адресът остава.")
            color: Theme.onSurfaceVariant
            font.family: Theme.fontFamily
            font.pixelSize: 12
            wrapMode: Text.WordWrap
            textFormat: Text.PlainText
        }
        BusyButton {
            objectName: "choiceDestination"
            x: 16
            width: parent.width - 32
            height: 48
            variant: "outlined"
            iconName: "flag"
            text: Lang.tr("Нова дестинация")
            onClicked: sheet.finish("dest")
        }
        Text {
            x: 16
            width: parent.width - 32
            horizontalAlignment: Text.AlignHCenter
            text: sheet.points ? sheet.points.insteadText : ""
            color: Theme.onSurfaceVariant
            font.family: Theme.fontFamily
            font.pixelSize: 12
            elide: Text.ElideRight
            maximumLineCount: 1
            textFormat: Text.PlainText
        }
        BusyButton {
            objectName: "choiceCancel"
            anchors.horizontalCenter: parent.horizontalCenter
            variant: "text"
            text: Lang.tr("Отказ")
            onClicked: sheet.close()
        }
        Item { width: 1; height: 8 }
    }
}
