import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Corvane
import Corvane.Vehicles

// "What are you driving?": the page of the tasks tab while nothing is boarded. Self-contained: it
// works on the app's session and tachograph service. Layout only; VehiclePickerViewModel decides.
Page {
    id: page

    VehiclePickerViewModel { id: vm }
    // Change only with the kind of form, not with every update of the page.
    readonly property string formKey: vm.formKey
    readonly property bool individual: vm.individual

    background: Rectangle { color: Theme.surface }
    header: PageHeader { title: Lang.tr("Какво караш?"); back: false }

    component Heading: Text {
        Layout.fillWidth: true
        textFormat: Text.PlainText
        wrapMode: Text.Wrap
        color: Theme.onSurface
        font.pixelSize: Theme.titleMedium
        font.bold: true
    }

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
            spacing: 12

            Rectangle {
                objectName: "noticeCard"
                visible: vm.notice !== ""
                Layout.fillWidth: true
                implicitHeight: noticeText.implicitHeight + 32
                radius: 12
                color: Qt.rgba(Theme.orange.r, Theme.orange.g, Theme.orange.b, 0.18)
                Text {
                    id: noticeText
                    anchors.fill: parent
                    anchors.margins: 16
                    text: vm.notice
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    color: Theme.onSurface
                    font.pixelSize: Theme.bodyMedium
                }
            }

            Rectangle {
                objectName: "tachoCard"
                visible: vm.tachoName !== ""
                Layout.fillWidth: true
                implicitHeight: tachoRow.implicitHeight + 32
                radius: 12
                color: Theme.surfaceContainerHigh
                RowLayout {
                    id: tachoRow
                    anchors.fill: parent
                    anchors.margins: 16
                    spacing: 12
                    Icon { name: "bluetooth_connected"; color: Theme.green }
                    // The two texts stacked by their drawn heights, however many lines each wraps to;
                    // asks for their unwrapped width, never for the width it is given.
                    Column {
                        Layout.fillWidth: true
                        Layout.preferredWidth: Math.max(tachoName.implicitWidth, tachoHint.implicitWidth)
                        spacing: 2
                        Text {
                            id: tachoName
                            width: parent.width
                            text: Lang.tr("Свързан тахограф: {name}", { name: vm.tachoName })
                            textFormat: Text.PlainText
                            wrapMode: Text.Wrap
                            color: Theme.onSurface
                            font.pixelSize: Theme.bodyLarge
                        }
                        Text {
                            id: tachoHint
                            width: parent.width
                            text: Lang.tr("Качи ме на камиона на този тахограф")
                            textFormat: Text.PlainText
                            wrapMode: Text.Wrap
                            color: Theme.onSurfaceVariant
                            font.pixelSize: Theme.bodySmall
                        }
                    }
                    BusyButton {
                        objectName: "autoButton"
                        text: Lang.tr("Автоматично")
                        ready: !vm.busy
                        onClicked: vm.boardByTacho()
                    }
                }
            }

            Heading { text: Lang.tr("Превозни средства") }
            BusyIndicator {
                visible: vm.loading
                running: visible
                Layout.alignment: Qt.AlignHCenter
            }
            Repeater {
                model: vm.vehicles
                delegate: Rectangle {
                    id: card
                    required property var modelData
                    objectName: "vehicle_" + modelData.id
                    Layout.fillWidth: true
                    implicitHeight: cardRow.implicitHeight + 24
                    radius: 12
                    color: Theme.surfaceContainer
                    border.width: modelData.chosen ? 2 : 0
                    border.color: Theme.primary
                    RowLayout {
                        id: cardRow
                        anchors.left: parent.left
                        anchors.right: parent.right
                        anchors.verticalCenter: parent.verticalCenter
                        anchors.margins: 12
                        spacing: 12
                        VehicleIcon { type: card.modelData.type; size: 32 }
                        ColumnLayout {
                            Layout.fillWidth: true
                            spacing: 2
                            Text {
                                Layout.fillWidth: true
                                text: card.modelData.plate
                                textFormat: Text.PlainText
                                color: Theme.onSurface
                                font.pixelSize: Theme.titleLarge
                            }
                            Text {
                                visible: text !== ""
                                Layout.fillWidth: true
                                text: card.modelData.subtitle
                                textFormat: Text.PlainText
                                elide: Text.ElideRight
                                color: Theme.onSurfaceVariant
                                font.pixelSize: Theme.bodySmall
                            }
                        }
                    }
                    MouseArea {
                        anchors.fill: parent
                        onClicked: vm.choose(card.modelData.id)
                    }
                }
            }

            Heading {
                visible: vm.trailerChips.length > 0
                text: Lang.tr("Ремарке / полуремарке (по избор)")
            }
            Flow {
                visible: vm.trailerChips.length > 0
                Layout.fillWidth: true
                spacing: 8
                Repeater {
                    model: vm.trailerChips
                    delegate: Chip {
                        required property var modelData
                        objectName: "trailerChip_" + modelData.id
                        text: modelData.label
                        checkable: true
                        checked: modelData.chosen
                        onClicked: vm.chooseTrailer(modelData.id)
                    }
                }
            }

            // The add-own card of an individual driver.
            Rectangle {
                objectName: "addOwnCard"
                visible: vm.individual
                Layout.fillWidth: true
                implicitHeight: addColumn.implicitHeight + 32
                radius: 12
                color: Theme.surfaceContainerLow
                border.width: 1
                border.color: Theme.outlineVariant
                ColumnLayout {
                    id: addColumn
                    anchors.left: parent.left
                    anchors.right: parent.right
                    anchors.top: parent.top
                    anchors.margins: 16
                    spacing: 12
                    Heading { text: vm.addHeading }
                    Text {
                        Layout.fillWidth: true
                        text: vm.addNote
                        textFormat: Text.PlainText
                        wrapMode: Text.Wrap
                        color: Theme.onSurfaceVariant
                        font.pixelSize: Theme.bodySmall
                    }
                    FormField {
                        objectName: "plateField"
                        Layout.fillWidth: true
                        label: Lang.tr("Регистрационен номер")
                        inputHints: Qt.ImhUppercaseOnly | Qt.ImhNoPredictiveText
                        text: vm.plate
                        onTextChanged: vm.plate = text
                    }
                    Flow {
                        Layout.fillWidth: true
                        spacing: 8
                        Repeater {
                            model: vm.kinds
                            delegate: Chip {
                                required property var modelData
                                objectName: "kindChip_" + modelData.type
                                text: modelData.label
                                checkable: true
                                checked: modelData.chosen
                                onClicked: vm.type = modelData.type
                            }
                        }
                    }
                    // A change of key (car or motor vehicle) makes the form afresh.
                    Repeater {
                        model: page.individual ? [page.formKey] : []
                        delegate: VehicleSpecsForm {
                            Layout.fillWidth: true
                            owner: vm
                        }
                    }
                    SwitchRow {
                        objectName: "linkTacho"
                        visible: vm.showLink
                        Layout.fillWidth: true
                        title: Lang.tr("Свържи с тахографа {name}", { name: vm.tachoName })
                        subtitle: Lang.tr("Следващия път се качваш автоматично")
                        checked: vm.linkTacho
                        onToggled: (on) => vm.linkTacho = on
                    }
                    BusyButton {
                        objectName: "addOwnButton"
                        iconName: "add"
                        text: Lang.tr("Добави и се качи")
                        ready: !vm.busy
                        onClicked: vm.addOwn()
                    }
                }
            }

            BusyButton {
                objectName: "garageButton"
                visible: vm.individual
                variant: "outlined"
                iconName: "garage"
                text: Lang.tr("Гараж")
                onClicked: vm.openGarage()
            }

            Text {
                objectName: "pickerError"
                visible: vm.error !== ""
                Layout.fillWidth: true
                text: vm.error
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                color: Theme.error
                font.pixelSize: Theme.bodyMedium
            }
            BusyButton {
                objectName: "boardButton"
                Layout.fillWidth: true
                implicitHeight: 52
                text: vm.boardText
                ready: vm.canBoard
                busy: vm.busy
                onClicked: vm.board()
            }
        }
    }
    PullToRefresh {
        flickable: flick
        refreshing: vm.loading
        onRefresh: vm.reload()
    }
}
