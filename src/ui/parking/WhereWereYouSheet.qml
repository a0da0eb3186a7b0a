import QtQuick
import QtQuick.Controls
import Corvane
import Corvane.Parking

// Where the truck stood: the parkings and places near the long stop, a new place, and three ways
// to decline. Opens at 85 % of the window and can be dragged down to 40 %.
BottomSheet {
    id: sheet
    required property var model
    maxHeightRatio: 0.85
    snapRatios: [0.4, 0.85]

    onFinished: sheet.model.sheetClosed()
    Connections {
        target: sheet.model
        function onCloseRequested() { sheet.close() }
    }

    // Keeps the sheet at its full height; the list below follows the height the sheet is dragged to.
    Item { width: 1; height: sheet.maxHeight - 44 }

    component Entry: AbstractButton {
        id: entry
        property string badgeIcon
        property string title
        property string line
        property var amenities: []
        property string endIcon: "chevron_right"
        property color endColor: Theme.onSurfaceVariant
        width: list.width
        implicitHeight: Math.max(56, texts.implicitHeight + 16)
        background: Rectangle {
            color: Theme.onSurface
            opacity: entry.pressed ? 0.12 : entry.hovered ? 0.06 : 0
        }
        contentItem: Item {
            Rectangle {
                id: badge
                x: 16
                width: 40
                height: 40
                radius: 20
                anchors.verticalCenter: parent.verticalCenter
                color: Theme.secondaryContainer
                Icon {
                    anchors.centerIn: parent
                    name: entry.badgeIcon
                    size: 22
                    color: Theme.onSecondaryContainer
                }
            }
            Column {
                id: texts
                anchors.left: badge.right
                anchors.leftMargin: 16
                anchors.right: end.left
                anchors.rightMargin: 8
                anchors.verticalCenter: parent.verticalCenter
                spacing: 2
                Text {
                    width: parent.width
                    text: entry.title
                    elide: Text.ElideRight
                    font.family: Theme.fontFamily
                    font.pixelSize: 16
                    color: Theme.onSurface
                    textFormat: Text.PlainText
                }
                Text {
                    visible: text !== ""
                    width: parent.width
                    text: entry.line
                    wrapMode: Text.Wrap
                    font.family: Theme.fontFamily
                    font.pixelSize: 13
                    color: Theme.onSurfaceVariant
                    textFormat: Text.PlainText
                }
                AmenityIcons {
                    visible: entry.amenities.length > 0
                    width: parent.width
                    compact: true
                    amenities: entry.amenities
                }
            }
            Icon {
                id: end
                anchors.right: parent.right
                anchors.rightMargin: 16
                anchors.verticalCenter: parent.verticalCenter
                name: entry.endIcon
                color: entry.endColor
            }
        }
    }

    Flickable {
        id: list
        parent: sheet.contentItem
        y: 28
        width: parent ? parent.width : 0
        height: Math.max(0, sheet.height - 28)
        contentHeight: column.implicitHeight
        clip: true

        Column {
            id: column
            width: list.width
            spacing: 4
            bottomPadding: 16

            Text {
                objectName: "sheetTitle"
                x: 16
                width: list.width - 32
                text: sheet.model.title
                wrapMode: Text.Wrap
                font.family: Theme.fontFamily
                font.pixelSize: 22
                color: Theme.onSurface
                textFormat: Text.PlainText
            }
            Text {
                objectName: "stayLine"
                x: 16
                width: list.width - 32
                text: sheet.model.stayLine
                wrapMode: Text.Wrap
                font.family: Theme.fontFamily
                font.pixelSize: 14
                color: Theme.onSurfaceVariant
                textFormat: Text.PlainText
            }
            Text {
                x: 16
                width: list.width - 32
                topPadding: 8
                bottomPadding: 4
                text: Lang.tr("Кажи на другите шофьори какво има там – избери мястото:")
                wrapMode: Text.Wrap
                font.family: Theme.fontFamily
                font.pixelSize: 14
                color: Theme.onSurface
                textFormat: Text.PlainText
            }
            Repeater {
                model: sheet.model.parkings
                delegate: Entry {
                    required property var modelData
                    required property int index
                    objectName: "parking_" + index
                    badgeIcon: modelData.icon
                    title: modelData.title
                    line: modelData.line
                    amenities: modelData.amenities
                    endIcon: modelData.reported ? "check_circle" : "chevron_right"
                    endColor: modelData.reported ? Theme.ink(Theme.green, Theme.surfaceContainerHighest) : Theme.onSurfaceVariant
                    onClicked: sheet.model.chooseParking(index)
                }
            }
            ProgressBar {
                objectName: "parkingsLoading"
                visible: sheet.model.parkingsLoading
                indeterminate: true
                x: 16
                width: list.width - 32
            }
            Repeater {
                model: sheet.model.places
                delegate: Entry {
                    required property var modelData
                    required property int index
                    objectName: "place_" + index
                    badgeIcon: modelData.icon
                    title: modelData.title
                    line: modelData.line
                    onClicked: sheet.model.choosePlace(index)
                }
            }
            Row {
                objectName: "placesLoading"
                visible: sheet.model.placesLoading
                x: 16
                spacing: 12
                height: 40
                BusyIndicator {
                    running: parent.visible
                    width: 24
                    height: 24
                    anchors.verticalCenter: parent.verticalCenter
                }
                Text {
                    text: Lang.tr("Търся какво има наоколо…")
                    font.family: Theme.fontFamily
                    font.pixelSize: 14
                    color: Theme.onSurfaceVariant
                    textFormat: Text.PlainText
                    anchors.verticalCenter: parent.verticalCenter
                }
            }
            Entry {
                objectName: "newPlace"
                badgeIcon: "add_location_alt"
                title: Lang.tr("Друго място – ново")
                line: Lang.tr("Паркинг, който го няма в списъка")
                onClicked: sheet.model.chooseNew()
            }
            Rectangle {
                x: 16
                width: list.width - 32
                height: 1
                color: Theme.outlineVariant
            }
            Flow {
                x: 8
                width: list.width - 16
                spacing: 4
                BusyButton {
                    objectName: "declineLater"
                    variant: "text"
                    text: Lang.tr("Не сега")
                    onClicked: sheet.model.decline("later")
                }
                BusyButton {
                    objectName: "declineNotHere"
                    variant: "text"
                    text: Lang.tr("Не питай за това място")
                    onClicked: sheet.model.decline("notHere")
                }
                BusyButton {
                    objectName: "declineNever"
                    variant: "text"
                    text: Lang.tr("Не питай повече")
                    onClicked: sheet.model.decline("never")
                }
            }
        }
    }
}
