import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Corvane
import Corvane.Vehicles

// The vehicle data page: an explanation, the form and the save button. Layout only.
Page {
    id: page
    property int link: 0

    VehicleSpecsViewModel {
        id: vm
        link: page.link
        onCloseRequested: Navigator.pop()
    }

    background: Rectangle { color: Theme.surface }
    header: PageHeader { title: vm.title }

    Flickable {
        id: flick
        anchors.fill: parent
        contentHeight: column.implicitHeight + 48
        clip: true
        ScrollBar.vertical: ScrollBar {}

        ColumnLayout {
            id: column
            width: Math.min(flick.width - 32, 720)
            x: (flick.width - width) / 2
            y: 16
            spacing: 16

            Text {
                objectName: "explanation"
                Layout.fillWidth: true
                text: vm.explanation
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                color: Theme.onSurfaceVariant
                font.pixelSize: Theme.bodyMedium
            }
            VehicleSpecsForm {
                Layout.fillWidth: true
                owner: vm
            }
            Text {
                objectName: "saveError"
                visible: vm.error !== ""
                Layout.fillWidth: true
                text: vm.error
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                color: Theme.error
                font.pixelSize: Theme.bodyMedium
            }
            BusyButton {
                objectName: "saveButton"
                Layout.fillWidth: true
                implicitHeight: 52
                iconName: "check"
                text: vm.buttonText
                busy: vm.saving
                ready: vm.canSave
                onClicked: vm.save()
            }
        }
    }
}
