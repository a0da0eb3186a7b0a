import QtQuick
import QtQuick.Controls
import Corvane

// The frame of the signed-in app: one page per tab, all kept alive in one stack with only the
// current one shown, the tab bar at the bottom (none while a navigation fills the map tab) and the
// app menu as a bottom sheet. The controller holds the tabs, the navigation and the wiring. After
// its first frame it asks a driver with a short PIN, once per run, to change it.
Rectangle {
    id: shell
    objectName: "homeShell"
    color: Theme.surface
    // The menu sheet stands open, or is still seen (it opens and closes with a short animation).
    readonly property bool menuOpened: menu.opened
    readonly property bool menuVisible: menu.visible

    HomeShellController {
        id: ctl
        view: shell
        onMenuRequested: menu.open()
    }

    Item {
        id: pages
        anchors.top: parent.top
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: bar.visible ? bar.top : parent.bottom

        Repeater {
            model: ctl.tabs
            delegate: Loader {
                id: tabPage
                required property string modelData
                objectName: "page_" + modelData
                anchors.fill: parent
                visible: ctl.current === modelData
                enabled: visible
                sourceComponent: {
                    switch (modelData) {
                    case "tasks": return tasksPage
                    case "map": return mapPage
                    case "tacho": return tachoPage
                    case "chat": return chatPage
                    default: return morePage
                    }
                }
            }
        }
    }

    // "tasks": the tasks of the boarded vehicle, else the vehicle picker.
    Component {
        id: tasksPage
        Item {
            BusyIndicator {
                anchors.centerIn: parent
                visible: ctl.tasksPage === "loading"
                running: visible
            }
            // The tasks module links this one: its pages are taken by their address.
            Loader {
                objectName: "tasksScreen"
                anchors.fill: parent
                active: ctl.tasksPage === "tasks"
                visible: active
                source: "qrc:/qt/qml/Corvane/Tasks/TasksScreen.qml"
            }
            // The vehicle picker lives in the vehicles module, which links this one: taken by its address.
            Loader {
                objectName: "vehiclePicker"
                anchors.fill: parent
                active: ctl.tasksPage === "vehicles"
                visible: active
                source: "qrc:/qt/qml/Corvane/Vehicles/VehiclePicker.qml"
            }
        }
    }

    // "map": the running navigation, kept while other tabs are shown; else the free map while current.
    Component {
        id: mapPage
        Item {
            // Keyed by the count of starts: every start builds a fresh navigation page.
            // The navigation module links this one: its screen is taken by its address. Its round
            // menu button, "navTask" and "navEnd" reach the shell through the screen's signals.
            Repeater {
                model: ctl.navigating ? [ctl.navKey] : []
                delegate: Loader {
                    required property string modelData
                    objectName: "navigationScreen"
                    property string key: modelData
                    width: parent.width
                    height: parent.height
                    Component.onCompleted: setSource("qrc:/qt/qml/Corvane/Navigation/NavigationScreen.qml",
                                                     { stop: ctl.navStop, embedded: true })
                    Connections {
                        target: item
                        ignoreUnknownSignals: true
                        function onEndRequested() { ctl.endNav() }
                        function onOpenTaskRequested() { ctl.openNavTask() }
                    }
                }
            }
            Loader {
                anchors.fill: parent
                active: !ctl.navigating && ctl.current === "map"
                sourceComponent: MapScreen {
                    objectName: "mapScreen"
                    menuAction: () => ctl.openMenu()
                }
            }
        }
    }

    // "tacho": the tachograph section, made on the first visit of the tab and then kept. Its module
    // links this one: taken by its address.
    Component {
        id: tachoPage
        Loader {
            id: tachoLoader
            readonly property bool shown: ctl.current === "tacho"
            active: false
            onShownChanged: if (shown) active = true
            Component.onCompleted: if (shown) active = true
            source: "qrc:/qt/qml/Corvane/TachoSection/TachoSection.qml"
            onLoaded: {
                item.service = Qt.binding(() => ctl.tachoService)
                item.session = Session
                item.showMap.connect(() => ctl.goTab("map"))
                item.cardPage = cardHubPage
            }
        }
    }

    // The tachograph tab's driver card page; the card hub module links this one: taken by its address.
    Component {
        id: cardHubPage
        Loader {
            objectName: "cardHub"
            source: "qrc:/qt/qml/Corvane/CardHub/CardHub.qml"
            onLoaded: item.service = Qt.binding(() => ctl.tachoService)
        }
    }

    // "chat": built only while current.
    Component {
        id: chatPage
        // The tasks module links this one: its page is taken by its address.
        Loader {
            objectName: "chatScreen"
            active: ctl.current === "chat"
            source: "qrc:/qt/qml/Corvane/Tasks/ChatScreen.qml"
        }
    }

    // "more": the settings page, built only while current. The settings module links this one: its
    // page is taken by its address.
    Component {
        id: morePage
        Loader {
            active: ctl.current === "more"
            source: "qrc:/qt/qml/Corvane/Settings/SettingsScreen.qml"
        }
    }

    // The tab bar.
    Rectangle {
        id: bar
        objectName: "tabBar"
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        height: 80
        visible: ctl.barVisible
        color: Theme.surfaceContainer

        Row {
            anchors.fill: parent
            Repeater {
                model: ctl.destinations
                delegate: Item {
                    id: entry
                    required property var modelData
                    readonly property bool chosen: ctl.current === modelData.id
                    objectName: "tab_" + modelData.id
                    width: bar.width / Math.max(1, ctl.destinations.length)
                    height: bar.height

                    Rectangle {
                        id: pill
                        anchors.horizontalCenter: parent.horizontalCenter
                        y: 12
                        width: 64
                        height: 32
                        radius: 16
                        color: entry.chosen ? Theme.primaryContainer : "transparent"
                        Icon {
                            anchors.centerIn: parent
                            name: entry.chosen ? entry.modelData.chosenIcon : entry.modelData.icon
                            color: entry.chosen ? Theme.onPrimaryContainer : Theme.onSurfaceVariant
                        }
                        Badge {
                            objectName: "badge_" + entry.modelData.id
                            anchors.left: parent.horizontalCenter
                            anchors.leftMargin: 4
                            y: 0
                            count: entry.modelData.badge
                        }
                    }
                    Text {
                        anchors.horizontalCenter: parent.horizontalCenter
                        anchors.top: pill.bottom
                        anchors.topMargin: 4
                        width: parent.width - 4
                        horizontalAlignment: Text.AlignHCenter
                        elide: Text.ElideRight
                        text: entry.modelData.label
                        color: entry.chosen ? Theme.onSurface : Theme.onSurfaceVariant
                        font.pixelSize: 12
                        font.weight: entry.chosen ? Font.DemiBold : Font.Normal
                        textFormat: Text.PlainText
                    }
                    MouseArea {
                        anchors.fill: parent
                        onClicked: ctl.goTab(entry.modelData.id)
                    }
                }
            }
        }
    }

    // The app menu: the visible tabs, then the driving-ban map and the travel report.
    BottomSheet {
        id: menu
        objectName: "menuSheet"
        onFinished: (choice) => {
            if (choice === "bans")
                ctl.openBans()
            else if (choice === "travel")
                ctl.openTravel()
            else if (choice !== undefined)
                ctl.goTab(choice)
        }
        Column {
            width: menu.width
            Repeater {
                model: ctl.menuRows
                delegate: ItemDelegate {
                    id: row
                    required property var modelData
                    objectName: "menu_" + modelData.id
                    width: parent.width
                    height: 56
                    onClicked: menu.finish(modelData.id)
                    contentItem: Item {
                        Icon {
                            id: rowIcon
                            anchors.verticalCenter: parent.verticalCenter
                            x: 8
                            name: row.modelData.icon
                            color: Theme.onSurfaceVariant
                        }
                        Text {
                            anchors.verticalCenter: parent.verticalCenter
                            anchors.left: rowIcon.right
                            anchors.leftMargin: 16
                            text: row.modelData.label
                            color: Theme.onSurface
                            font.pixelSize: Theme.bodyLarge
                            textFormat: Text.PlainText
                        }
                        Badge {
                            objectName: "menuBadge_" + row.modelData.id
                            anchors.verticalCenter: parent.verticalCenter
                            anchors.right: parent.right
                            anchors.rightMargin: 8
                            count: row.modelData.badge
                        }
                    }
                }
            }
        }
    }

    ChangePinViewModel {
        id: pinNotice
        session: Session
    }
    ConfirmDialog {
        id: pinDialog
        objectName: "pinNotice"
        title: Lang.tr("Смени PIN-а")
        text: Lang.tr("PIN-ът вече трябва да е 6 цифри. Смени го сега – новият PIN важи и в уеб панела.")
        noText: Lang.tr("По-късно")
        yesText: Lang.tr("Смени")
        onFinished: (yes) => { if (yes) Navigator.push(Qt.resolvedUrl("ChangePinScreen.qml")) }
    }
    Component.onCompleted: Qt.callLater(() => { if (ctl && ctl.mounted && pinNotice.takeNotice()) pinDialog.open() })
}
