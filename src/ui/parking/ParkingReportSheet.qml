import QtQuick
import QtQuick.Controls
import Corvane
import Corvane.Parking

// The report form in a bottom sheet that grows with its content, above the on-screen keyboard.
BottomSheet {
    id: sheet
    required property var model

    onFinished: sheet.model.sheetClosed()
    Connections {
        target: sheet.model
        function onCloseRequested() { sheet.close() }
    }

    Flickable {
        width: parent.width
        height: Math.min(contentHeight, sheet.maxHeight - 44)
        contentHeight: form.implicitHeight + Qt.inputMethod.keyboardRectangle.height
        clip: true
        ParkingReportForm {
            id: form
            width: parent.width
            model: sheet.model
        }
    }
}
