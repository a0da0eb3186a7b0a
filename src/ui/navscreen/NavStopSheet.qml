import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Corvane
import Corvane.Navigation
import Corvane.Parking

// One road stop: its kind, distance and arrival as they were when the sheet opened, the address,
// the parking facts with their correction, and the choice to stop there on the way or not.
// Layout only: StopSheetModel decides. openFor(stopId) opens it when the stop lies ahead.
BottomSheet {
    id: sheet
    property alias screen: stopModel.screen
    readonly property alias model: stopModel

    function openFor(stopId) {
        if (stopModel.open(stopId))
            open()
    }

    StopSheetModel { id: stopModel }

    ColumnLayout {
        width: sheet.width
        spacing: 8

        RowLayout {
            Layout.fillWidth: true
            Layout.leftMargin: 20
            Layout.rightMargin: 20
            spacing: 12
            StopIcon { stop: stopModel.icon; size: 36 }
            Text {
                objectName: "stopSheetName"
                Layout.fillWidth: true
                text: stopModel.name
                color: Theme.onSurface
                font.family: Theme.fontFamily
                font.pixelSize: 19
                font.bold: true
                wrapMode: Text.WordWrap
                textFormat: Text.PlainText
            }
        }
        Text {
            objectName: "stopSheetLine"
            Layout.fillWidth: true
            Layout.leftMargin: 20
            Layout.rightMargin: 20
            text: stopModel.line
            color: Theme.onSurfaceVariant
            font.family: Theme.fontFamily
            font.pixelSize: 14
            wrapMode: Text.WordWrap
            textFormat: Text.PlainText
        }
        Text {
            objectName: "stopSheetAddress"
            visible: text !== ""
            Layout.fillWidth: true
            Layout.leftMargin: 20
            Layout.rightMargin: 20
            text: stopModel.address
            color: Theme.onSurface
            font.family: Theme.fontFamily
            font.pixelSize: 14
            wrapMode: Text.WordWrap
            textFormat: Text.PlainText
        }
        ParkingDetails {
            objectName: "stopSheetParking"
            Layout.fillWidth: true
            Layout.leftMargin: 12
            Layout.rightMargin: 12
            Layout.preferredHeight: implicitHeight
            stopId: sheet.visible ? stopModel.stopId : ""
            sender: stopModel.sender
        }
        BusyButton {
            objectName: "stopSheetAct"
            Layout.fillWidth: true
            Layout.leftMargin: 20
            Layout.rightMargin: 20
            Layout.topMargin: 4
            variant: stopModel.remove ? "outlined" : "filled"
            iconName: stopModel.remove ? "close" : "add_location"
            text: stopModel.buttonText
            onClicked: {
                sheet.close()
                stopModel.act()
            }
        }
        Text {
            Layout.fillWidth: true
            Layout.leftMargin: 20
            Layout.rightMargin: 20
            Layout.bottomMargin: 12
            text: Lang.tr("Добавя се по пътя, в реда на маршрута – може и няколко; адресът остава.")
            color: Theme.onSurfaceVariant
            font.family: Theme.fontFamily
            font.pixelSize: 12
            wrapMode: Text.WordWrap
            textFormat: Text.PlainText
        }
    }
}
