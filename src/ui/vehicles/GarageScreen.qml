import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Corvane
import Corvane.Vehicles

// The garage: motor vehicles and trailers with their menus, the trailer sheet, the removal
// question and the add button. Layout only; GarageViewModel holds the rules.
Page {
    id: page

    GarageViewModel {
        id: vm
        onMessage: (text) => Navigator.showMessage(text) // stays when the page closes
    }

    background: Rectangle { color: Theme.surface }
    header: PageHeader { title: Lang.tr("Гараж") }

    component Heading: Text {
        Layout.fillWidth: true
        Layout.topMargin: 8
        textFormat: Text.PlainText
        color: Theme.primary
        font.pixelSize: Theme.labelLarge
        font.bold: true
        font.letterSpacing: 1
    }
    component Muted: Text {
        Layout.fillWidth: true
        textFormat: Text.PlainText
        wrapMode: Text.Wrap
        color: Theme.onSurfaceVariant
        font.pixelSize: Theme.bodyMedium
    }
    component CardMenu: ToolButton {
        id: menuButton
        property var vehicleId
        objectName: "menu_" + vehicleId
        contentItem: Icon { name: "more_vert" }
        onClicked: menu.open()
        Menu {
            id: menu
            readonly property PopupFocus focusReturn: PopupFocus { popup: menu }
            // Opens and closes at once, like the kit's dialogs: an entry is where it shows.
            enter: Transition {}
            exit: Transition {}
            background: Rectangle {
                implicitWidth: 200
                radius: 4
                color: Theme.surfaceContainer
            }
            MenuItem {
                objectName: "menuData_" + menuButton.vehicleId
                text: Lang.tr("Данни")
                onTriggered: vm.openData(menuButton.vehicleId)
            }
            MenuItem {
                objectName: "menuDelete_" + menuButton.vehicleId
                text: Lang.tr("Махни от гаража")
                onTriggered: page.askRemove(menuButton.vehicleId)
            }
        }
    }

    BusyIndicator {
        anchors.centerIn: parent
        visible: !vm.loaded && vm.error === ""
        running: visible
    }
    Text {
        objectName: "loadError"
        anchors.centerIn: parent
        width: parent.width - 48
        visible: !vm.loaded && vm.error !== ""
        horizontalAlignment: Text.AlignHCenter
        text: vm.error
        textFormat: Text.PlainText
        wrapMode: Text.Wrap
        color: Theme.onSurface
        font.pixelSize: Theme.bodyLarge
    }

    Flickable {
        id: flick
        anchors.fill: parent
        visible: vm.loaded
        contentHeight: column.implicitHeight + 120 // room for the add button
        clip: true
        ScrollBar.vertical: ScrollBar {}

        ColumnLayout {
            id: column
            width: Math.min(flick.width - 32, 720)
            x: (flick.width - width) / 2
            y: 16
            spacing: 12

            Rectangle {
                Layout.fillWidth: true
                implicitHeight: headerRow.implicitHeight + 32
                radius: 16
                color: Theme.surfaceContainerHigh
                RowLayout {
                    id: headerRow
                    anchors.fill: parent
                    anchors.margins: 16
                    spacing: 16
                    Icon { name: "garage"; size: 36; color: Theme.primary }
                    ColumnLayout {
                        Layout.fillWidth: true
                        spacing: 2
                        Text {
                            objectName: "count"
                            Layout.fillWidth: true
                            text: vm.countText
                            textFormat: Text.PlainText
                            color: Theme.onSurface
                            font.pixelSize: Theme.titleMedium
                            font.bold: true
                        }
                        Muted {
                            text: Lang.tr("Ремаркетата и полуремаркетата не се броят.")
                            font.pixelSize: Theme.bodySmall
                        }
                    }
                }
            }

            Heading { text: Lang.tr("Превозни средства").toUpperCase() }
            Muted {
                objectName: "noTrucks"
                visible: vm.trucks.length === 0
                text: Lang.tr("Още нямаш превозно средство – натисни „Добави“.")
            }
            Repeater {
                model: vm.trucks
                delegate: Rectangle {
                    id: card
                    required property var modelData
                    objectName: "truck_" + modelData.id
                    Layout.fillWidth: true
                    implicitHeight: cardColumn.implicitHeight + 24
                    radius: 16
                    color: Theme.surfaceContainer
                    border.width: modelData.driven ? 2 : 0
                    border.color: Theme.primary
                    ColumnLayout {
                        id: cardColumn
                        anchors.left: parent.left
                        anchors.right: parent.right
                        anchors.top: parent.top
                        anchors.margins: 12
                        spacing: 8
                        RowLayout {
                            Layout.fillWidth: true
                            spacing: 12
                            CombinationIcon {
                                type: card.modelData.type
                                trailerType: card.modelData.trailerType
                                size: 36
                            }
                            ColumnLayout {
                                Layout.fillWidth: true
                                spacing: 2
                                RowLayout {
                                    spacing: 8
                                    Text {
                                        text: card.modelData.plate
                                        textFormat: Text.PlainText
                                        color: Theme.onSurface
                                        font.pixelSize: Theme.titleLarge
                                        font.bold: true
                                    }
                                    Rectangle {
                                        objectName: "driven_" + card.modelData.id
                                        visible: card.modelData.driven
                                        implicitWidth: badge.implicitWidth + 12
                                        implicitHeight: badge.implicitHeight + 4
                                        radius: 6
                                        color: Theme.primary
                                        Text {
                                            id: badge
                                            anchors.centerIn: parent
                                            text: Lang.tr("КАРАШ")
                                            textFormat: Text.PlainText
                                            color: Theme.onPrimary
                                            font.pixelSize: Theme.labelSmall
                                            font.bold: true
                                        }
                                    }
                                }
                                Muted {
                                    text: card.modelData.typeLine
                                }
                            }
                            CardMenu { vehicleId: card.modelData.id }
                        }
                        Text {
                            objectName: "data_" + card.modelData.id
                            Layout.fillWidth: true
                            text: card.modelData.dataLine
                            textFormat: Text.PlainText
                            wrapMode: Text.Wrap
                            color: card.modelData.dataError ? Theme.error : Theme.onSurfaceVariant
                            font.pixelSize: Theme.bodySmall
                        }
                        Flow {
                            Layout.fillWidth: true
                            spacing: 8
                            BusyButton {
                                objectName: "couple_" + card.modelData.id
                                variant: "text"
                                iconName: "link"
                                text: card.modelData.coupleText
                                ready: !vm.busy
                                onClicked: page.pickTrailer(card.modelData.id)
                            }
                            BusyButton {
                                objectName: "drive_" + card.modelData.id
                                visible: !card.modelData.driven
                                variant: "filled"
                                iconName: "local_shipping"
                                text: Lang.tr("Карам този")
                                ready: !vm.busy
                                onClicked: vm.drive(card.modelData.id)
                            }
                        }
                    }
                }
            }

            Heading { text: Lang.tr("Ремаркета и полуремаркета").toUpperCase() }
            Muted {
                visible: vm.trailers.length === 0
                text: Lang.tr("Нямаш ремаркета.")
            }
            Repeater {
                model: vm.trailers
                delegate: Rectangle {
                    id: trailerCard
                    required property var modelData
                    objectName: "trailer_" + modelData.id
                    Layout.fillWidth: true
                    implicitHeight: trailerRow.implicitHeight + 24
                    radius: 16
                    color: Theme.surfaceContainer
                    RowLayout {
                        id: trailerRow
                        anchors.left: parent.left
                        anchors.right: parent.right
                        anchors.verticalCenter: parent.verticalCenter
                        anchors.margins: 12
                        spacing: 12
                        VehicleIcon { type: trailerCard.modelData.type; size: 34 }
                        ColumnLayout {
                            Layout.fillWidth: true
                            spacing: 2
                            Text {
                                text: trailerCard.modelData.plate
                                textFormat: Text.PlainText
                                color: Theme.onSurface
                                font.pixelSize: Theme.titleMedium
                                font.bold: true
                            }
                            Muted {
                                text: trailerCard.modelData.subtitle
                                font.pixelSize: Theme.bodySmall
                            }
                        }
                        CardMenu { vehicleId: trailerCard.modelData.id }
                    }
                }
            }
        }
    }
    PullToRefresh {
        flickable: flick
        onRefresh: vm.load()
    }

    BusyButton {
        objectName: "addVehicle"
        visible: vm.loaded
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        anchors.margins: 16
        implicitHeight: 56
        variant: "tonal"
        iconName: "add"
        text: Lang.tr("Добави")
        ready: !vm.busy
        onClicked: vm.add()
    }

    // --- the trailer sheet ---
    property var sheetVehicle
    property var sheetData: ({})
    function pickTrailer(vehicleId) {
        sheetVehicle = vehicleId
        sheetData = vm.trailerSheet(vehicleId)
        trailerSheet.open()
    }
    BottomSheet {
        id: trailerSheet
        onFinished: (result) => {
            if (result !== undefined)
                vm.couple(page.sheetVehicle, result.trailerId)
        }
        Column {
            width: parent.width
            Text {
                x: 24
                width: parent.width - 48
                bottomPadding: 8
                text: page.sheetData.title || ""
                textFormat: Text.PlainText
                color: Theme.onSurface
                font.pixelSize: Theme.titleMedium
                font.bold: true
            }
            ItemDelegate {
                objectName: "noTrailer"
                width: parent.width
                leftPadding: 24
                contentItem: RowLayout {
                    spacing: 16
                    Icon { name: "link_off"; color: Theme.onSurfaceVariant }
                    Text {
                        Layout.fillWidth: true
                        text: page.sheetData.noneText || ""
                        textFormat: Text.PlainText
                        color: Theme.onSurface
                        font.pixelSize: Theme.bodyLarge
                    }
                }
                onClicked: trailerSheet.finish({ trailerId: null })
            }
            Repeater {
                model: page.sheetData.rows || []
                delegate: ItemDelegate {
                    required property var modelData
                    objectName: "sheetTrailer_" + modelData.id
                    width: parent.width
                    leftPadding: 24
                    rightPadding: 24
                    contentItem: RowLayout {
                        spacing: 16
                        VehicleIcon { type: modelData.type; size: 26 }
                        ColumnLayout {
                            Layout.fillWidth: true
                            spacing: 0
                            Text {
                                text: modelData.plate
                                textFormat: Text.PlainText
                                color: Theme.onSurface
                                font.pixelSize: Theme.bodyLarge
                            }
                            Text {
                                Layout.fillWidth: true
                                text: modelData.subtitle
                                textFormat: Text.PlainText
                                elide: Text.ElideRight
                                color: Theme.onSurfaceVariant
                                font.pixelSize: Theme.bodySmall
                            }
                        }
                        Icon { visible: modelData.checked; name: "check"; color: Theme.primary }
                    }
                    onClicked: trailerSheet.finish({ trailerId: modelData.id })
                }
            }
            Text {
                visible: (page.sheetData.emptyText || "") !== ""
                x: 24
                width: parent.width - 48
                topPadding: 8
                bottomPadding: 16
                text: page.sheetData.emptyText || ""
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                color: Theme.onSurfaceVariant
                font.pixelSize: Theme.bodyMedium
            }
        }
    }

    // --- the removal question ---
    property var removeId
    function askRemove(vehicleId) {
        removeId = vehicleId
        const q = vm.removeQuestion(vehicleId)
        removeDialog.title = q.title
        removeDialog.text = q.text
        removeDialog.open()
    }
    ConfirmDialog {
        id: removeDialog
        objectName: "removeDialog"
        noText: Lang.tr("Не")
        yesText: Lang.tr("Махни")
        onFinished: (yes) => { if (yes) vm.remove(page.removeId) }
    }

}
