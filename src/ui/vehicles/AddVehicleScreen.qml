import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Corvane
import Corvane.Vehicles

// The garage's add page: kind tiles, plate, the data form and the tachograph link. Layout only.
Page {
    id: page
    property int link: 0
    // Changes only with the kind of form, not with every update of the page.
    readonly property string formKey: vm.formKey

    AddVehicleViewModel {
        id: vm
        link: page.link
        onCloseRequested: Navigator.pop()
    }

    background: Rectangle { color: Theme.surface }
    header: PageHeader { title: Lang.tr("Добави в гаража") }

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

            GridLayout {
                Layout.fillWidth: true
                columns: column.width >= 560 ? 6 : 3
                columnSpacing: 8
                rowSpacing: 8
                Repeater {
                    model: vm.kinds
                    delegate: Rectangle {
                        required property var modelData
                        objectName: "kind_" + modelData.type
                        Layout.fillWidth: true
                        Layout.preferredWidth: 1
                        implicitHeight: 84
                        radius: 12
                        color: modelData.chosen ? Theme.primaryContainer : Theme.surfaceContainerHigh
                        border.width: modelData.chosen ? 2 : 0
                        border.color: Theme.primary
                        Column {
                            anchors.centerIn: parent
                            spacing: 6
                            VehicleIcon {
                                anchors.horizontalCenter: parent.horizontalCenter
                                type: modelData.type
                                size: 32
                            }
                            Text {
                                anchors.horizontalCenter: parent.horizontalCenter
                                text: modelData.label
                                textFormat: Text.PlainText
                                color: modelData.chosen ? Theme.onPrimaryContainer : Theme.onSurface
                                font.pixelSize: Theme.bodySmall
                            }
                        }
                        MouseArea {
                            anchors.fill: parent
                            onClicked: vm.type = modelData.type
                        }
                    }
                }
            }
            FormField {
                objectName: "plateField"
                Layout.fillWidth: true
                label: Lang.tr("Регистрационен номер")
                inputHints: Qt.ImhUppercaseOnly | Qt.ImhNoPredictiveText
                text: vm.plate
                onTextChanged: vm.plate = text
            }
            Text {
                visible: vm.type === "car"
                Layout.fillWidth: true
                text: Lang.tr("Кола: маршрут като за кола – без данни за тегло и размери.")
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                color: Theme.onSurfaceVariant
                font.pixelSize: Theme.bodySmall
            }
            // A change of key (car, trailer, motor vehicle) makes the form afresh.
            Repeater {
                model: [page.formKey]
                delegate: VehicleSpecsForm {
                    Layout.fillWidth: true
                    owner: vm
                }
            }
            SwitchRow {
                objectName: "linkTacho"
                visible: vm.showLink
                Layout.fillWidth: true
                title: vm.linkText
                subtitle: Lang.tr("При свързване с него камионът се избира сам")
                checked: vm.linkTacho
                onToggled: (on) => vm.linkTacho = on
            }
            Text {
                objectName: "addError"
                visible: vm.error !== ""
                Layout.fillWidth: true
                text: vm.error
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                color: Theme.error
                font.pixelSize: Theme.bodyMedium
            }
            BusyButton {
                objectName: "addButton"
                Layout.fillWidth: true
                implicitHeight: 52
                iconName: "check"
                text: vm.buttonText
                busy: vm.saving
                onClicked: vm.save()
            }
        }
    }
}
