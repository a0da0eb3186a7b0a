import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Corvane
import Corvane.Settings

// The settings page of the "more" tab. Layout only; SettingsViewModel and VersionRowModel decide
// every text and state, and write every change to the service that owns it.
Page {
    id: page
    objectName: "settingsScreen"
    property SettingsViewModel model: SettingsViewModel {}

    title: Lang.tr("Настройки")
    background: Rectangle { color: Theme.surface }

    header: ToolBar {
        implicitHeight: 56
        background: Rectangle { color: Theme.surface }
        Label {
            anchors.verticalCenter: parent.verticalCenter
            x: 16
            width: parent.width - 32
            text: page.title
            textFormat: Text.PlainText
            elide: Text.ElideRight
            font.pixelSize: Theme.titleLarge
            color: Theme.onSurface
        }
    }

    component Divider: Rectangle {
        Layout.fillWidth: true
        Layout.preferredWidth: rows.width
        Layout.topMargin: 4
        Layout.bottomMargin: 4
        implicitHeight: 1
        color: Theme.outlineVariant
    }

    Flickable {
        id: list
        objectName: "settingsList"
        anchors.fill: parent
        contentHeight: rows.implicitHeight + 16
        clip: true
        boundsBehavior: Flickable.StopAtBounds
        ScrollIndicator.vertical: ScrollIndicator {}

        ColumnLayout {
            id: rows
            width: Math.min(list.width, 720)
            x: (list.width - width) / 2
            spacing: 0

            SettingsRow {
                objectName: "rowProfile"
                symbol: "person"
                title: page.model.profileName
                subtitle: page.model.profileLines
            }
            Divider {}
            SettingsRow {
                objectName: "rowTacho"
                symbol: "bluetooth"
                title: Lang.tr("Тахограф")
                subtitle: page.model.tachoLine
                BusyButton {
                    objectName: "tachoChange"
                    variant: "text"
                    text: Lang.tr("Смени")
                    onClicked: page.model.changeTacho()
                }
            }
            SettingsRow {
                objectName: "rowZone"
                visible: page.model.showZone
                tappable: true
                symbol: "schedule"
                title: Lang.tr("Време в дейностите от картата")
                subtitle: page.model.zoneLine
                onClicked: page.model.pickZone(page)
            }
            SettingsRow {
                objectName: "rowLanguage"
                symbol: "language"
                title: Lang.tr("Език")
                SegmentedButton {
                    objectName: "language"
                    width: 150
                    showCheck: false
                    options: [{value: "bg", label: "BG"}, {value: "en", label: "EN"}]
                    value: page.model.locale
                    onActivated: (value) => page.model.setLanguage(value)
                }
            }
            SettingsRow {
                objectName: "rowSpeed"
                symbol: "speed"
                title: Lang.tr("Скорост в")
                SegmentedButton {
                    objectName: "speed"
                    width: 150
                    showCheck: false
                    options: [{value: "kmh", label: Lang.tr("км/ч")}, {value: "mph", label: "mph"}]
                    value: page.model.speedUnit
                    onActivated: (value) => page.model.setSpeedUnit(value)
                }
            }
            SettingsRow {
                objectName: "rowVoice"
                chevron: true
                symbol: "record_voice_over"
                title: Lang.tr("Глас в навигацията")
                subtitle: Lang.tr("избор на глас, чуй как звучи")
                onClicked: page.model.openVoice()
            }
            Divider {}
            Label {
                Layout.fillWidth: true
                Layout.topMargin: 8
                Layout.leftMargin: 16
                text: Lang.tr("Карти")
                textFormat: Text.PlainText
                font.pixelSize: Theme.labelLarge
                font.bold: true
                color: Theme.primary
            }
            SettingsRow {
                objectName: "rowMaps"
                chevron: true
                symbol: "download"
                title: Lang.tr("Офлайн карти")
                subtitle: page.model.mapsLine
                onClicked: page.model.openOfflineMaps()
            }
            SettingsRow {
                objectName: "rowMapStyle"
                chevron: true
                symbol: "layers"
                title: Lang.tr("Стил на картата")
                subtitle: page.model.mapStyleLine
                onClicked: page.model.openMapStyle()
            }
            SettingsRow {
                objectName: "rowStops"
                symbol: "local_parking"
                title: Lang.tr("Паркинги в навигацията")
                subtitle: page.model.stopsLine
                SegmentedButton {
                    objectName: "stops"
                    width: 200
                    showCheck: false
                    options: [{value: false, label: Lang.tr("Мин.")}, {value: true, label: Lang.tr("Подробно")}]
                    value: page.model.stopsDetailed
                    onActivated: (value) => page.model.setStopsDetailed(value)
                }
            }
            SettingsRow {
                objectName: "rowLongStop"
                isSwitch: true
                symbol: "add_location_alt"
                title: Lang.tr("Питай за паркинга след дълъг престой")
                subtitle: Lang.tr("След над 8 ч на едно място – какво е там, за другите шофьори")
                on: page.model.longStopOn
                switchEnabled: page.model.longStopReady
                onSwitched: (on) => page.model.setLongStop(on)
            }
            SettingsRow {
                objectName: "rowCameras"
                isSwitch: true
                symbol: "photo_camera"
                title: Lang.tr("Камери и средна скорост")
                subtitle: Lang.tr("камери за скорост и на светофари, контрол на средна скорост")
                on: page.model.camerasOn
                onSwitched: (on) => page.model.setCameras(on)
            }
            SettingsRow {
                objectName: "rowRestricted"
                isSwitch: true
                symbol: "gpp_maybe"
                title: Lang.tr("И в държави, където е забранено")
                subtitle: Lang.tr("Германия, Швейцария, Франция, Белгия, Кипър, Северна Македония – на твоя отговорност")
                on: page.model.camerasRestricted
                switchEnabled: page.model.camerasOn
                onSwitched: (on) => page.model.setCamerasRestricted(on)
            }
            Divider {}
            SettingsRow {
                objectName: "rowOled"
                isSwitch: true
                symbol: "contrast"
                title: Lang.tr("OLED екран")
                subtitle: Lang.tr("Черен фон – по-малко ток и без прегаряне")
                on: page.model.oled
                onSwitched: (on) => page.model.setOled(on)
            }
            SettingsRow {
                objectName: "rowProtect"
                isSwitch: true
                symbol: "shield"
                title: Lang.tr("Защита от прегаряне")
                subtitle: page.model.protectLine
                on: page.model.protect
                onSwitched: (on) => page.model.setProtect(on)
            }
            Divider { visible: page.model.showGarage || page.model.showTrailer }
            SettingsRow {
                objectName: "rowGarage"
                visible: page.model.showGarage
                chevron: true
                symbol: "garage"
                title: Lang.tr("Гараж")
                subtitle: page.model.garageLine
                onClicked: page.model.openGarage()
            }
            SettingsRow {
                objectName: "rowTrailer"
                visible: page.model.showTrailer
                symbol: "rv_hookup"
                title: Lang.tr("Ремарке / полуремарке")
                subtitle: page.model.trailerLine
            }
            Divider {}
            SettingsRow {
                objectName: "rowVersion"
                symbol: "system_update"
                title: version.title
                subtitle: version.lines
                VersionRowModel {
                    id: version
                    onMessage: (text) => Navigator.showMessage(text)
                }
                Item {
                    implicitWidth: version.busy ? 40 : checkButton.implicitWidth
                    implicitHeight: 40
                    BusyButton {
                        id: checkButton
                        objectName: "versionCheck"
                        anchors.centerIn: parent
                        visible: !version.busy
                        variant: "text"
                        text: Lang.tr("Провери")
                        onClicked: version.check()
                    }
                    BusyIndicator {
                        objectName: "versionBusy"
                        anchors.centerIn: parent
                        visible: version.busy
                        running: visible
                        width: 22
                        height: 22
                    }
                }
            }
            Divider {}
            SettingsRow {
                objectName: "rowPin"
                chevron: true
                symbol: "pin"
                title: Lang.tr("Смени PIN")
                subtitle: page.model.pinLine
                subtitleColor: page.model.pinWarning ? Theme.error : Theme.onSurfaceVariant
                onClicked: page.model.openChangePin()
            }
            SettingsRow {
                objectName: "rowLock"
                tappable: true
                symbol: "lock"
                title: Lang.tr("Заключи (поискай PIN)")
                onClicked: page.model.lock()
            }
            SettingsRow {
                objectName: "rowSignOut"
                tappable: true
                symbol: "logout"
                iconColor: Theme.error
                title: Lang.tr("Изход от профила")
                titleColor: Theme.error
                onClicked: signOutDialog.open()
            }
        }
    }

    ConfirmDialog {
        id: signOutDialog
        objectName: "signOutDialog"
        buttonPrefix: "signOut"
        text: Lang.tr("След изход ще трябва да влезеш отново с имейл и PIN.")
        noText: Lang.tr("Откажи")
        yesText: Lang.tr("Изход")
        onFinished: (yes) => page.model.signOut(yes)
    }
}
