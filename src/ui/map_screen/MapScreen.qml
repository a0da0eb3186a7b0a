import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Corvane
import Corvane.Map

// The map tab while no navigation runs: the vehicle, the open tasks' stops, a searched or pressed
// point; search, orientation and follow buttons; the sheets that start a navigation. Layout only;
// MapScreenModel decides.
Item {
    id: screen
    objectName: "freeMap"
    // Opens the app menu; none disables the menu button.
    property var menuAction: null
    property MapScreenModel model: MapScreenModel { camera: map.controller }
    readonly property real lift: screen.model.canRoute ? 0 : 72

    Connections {
        target: screen.model
        function onSnack(text) { snackBar.show(text) }
        function onSearchText(text) { field.text = text }
        function onPointSheet(lat, lng, title, coords) {
            pointSheet.lat = lat
            pointSheet.lng = lng
            pointSheet.title = title
            pointSheet.coords = coords
            pointSheet.open()
        }
        function onResultsSheet(labels) {
            resultsSheet.labels = labels
            resultsSheet.open()
        }
        function onStopSheet(pin, title, subtitle) {
            stopSheet.pin = pin
            stopSheet.title = title
            stopSheet.subtitle = subtitle
            stopSheet.open()
        }
    }

    MapView {
        id: map
        objectName: "freeMapView"
        anchors.top: bar.bottom
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        clip: true
        backgroundColor: "#E0E0E0"
        minZoom: 2
        maxZoom: 19
        gestures: MapView.Drag | MapView.Fling | MapView.PinchZoom | MapView.PinchMove | MapView.DoubleTapZoom
                  | MapView.WheelZoom
        Component.onCompleted: moveTo(screen.model.startLat, screen.model.startLng, screen.model.startZoom)
        onTapped: field.focus = false
        onLongPressed: (lat, lng) => screen.model.longPressed(lat, lng)

        MapTiles { navigation: false }
        Repeater {
            model: screen.model.hasPicked ? [1] : []
            delegate: MapMarker {
                objectName: "pickedPin"
                latitude: screen.model.pickedLat
                longitude: screen.model.pickedLng
                width: 44
                height: 44
                anchorY: 1
                Icon { anchors.fill: parent; name: "location_on"; size: 44; color: "#D32F2F" }
                TapHandler { onTapped: screen.model.pickedTapped() }
            }
        }
        Repeater {
            model: screen.model.pins
            delegate: MapMarker {
                required property var modelData
                required property int index
                objectName: "stopPin" + index
                latitude: modelData.lat
                longitude: modelData.lng
                width: 40
                height: 40
                Icon { anchors.fill: parent; name: "location_on"; size: 40; color: modelData.unload ? "#EF6C00" : "#D32F2F" }
                TapHandler { onTapped: screen.model.pinTapped(index) }
            }
        }
        Repeater {
            model: screen.model.arrowShown ? [1] : []
            delegate: MapMarker {
                objectName: "vehicleArrow"
                latitude: screen.model.arrowLat
                longitude: screen.model.arrowLng
                width: 40
                height: 40
                rotatesWithMap: true
                heading: screen.model.arrowHeading
                enabled: false
                Icon { anchors.centerIn: parent; name: "navigation"; size: 36; color: screen.model.arrowTacho ? "#388E3C" : "#1976D2" }
            }
        }
    }

    // The top bar: the search field and the menu.
    Rectangle {
        id: bar
        anchors.top: parent.top
        anchors.left: parent.left
        anchors.right: parent.right
        height: 60
        color: Theme.surface
        RowLayout {
            anchors.fill: parent
            anchors.margins: 8
            spacing: 6
            TextField {
                id: field
                objectName: "mapSearch"
                Layout.fillWidth: true
                placeholderText: Lang.tr("Адрес или координати")
                leftPadding: 40
                rightPadding: 44
                inputMethodHints: Qt.ImhNoPredictiveText
                onAccepted: screen.model.search(text)
                BusyIndicator {
                    anchors.left: parent.left
                    anchors.leftMargin: 8
                    anchors.verticalCenter: parent.verticalCenter
                    width: 24
                    height: 24
                    visible: screen.model.searching
                    running: visible
                }
                Icon {
                    anchors.left: parent.left
                    anchors.leftMargin: 10
                    anchors.verticalCenter: parent.verticalCenter
                    visible: !screen.model.searching
                    name: "search"
                    color: Theme.onSurfaceVariant
                }
                ToolButton {
                    objectName: "mapPaste"
                    anchors.right: parent.right
                    anchors.verticalCenter: parent.verticalCenter
                    icon.source: ""
                    contentItem: Icon { name: "content_paste"; color: Theme.onSurfaceVariant }
                    ToolTip.visible: hovered
                    ToolTip.text: Lang.tr("Постави")
                    onClicked: screen.model.paste()
                }
            }
            ToolButton {
                objectName: "mapMenu"
                enabled: screen.menuAction !== null
                contentItem: Icon { name: "menu"; color: Theme.onSurface }
                onClicked: screen.menuAction()
            }
        }
    }

    // The speed and source of the position, or why there is none.
    Rectangle {
        objectName: "infoCard"
        anchors.top: bar.bottom
        anchors.left: parent.left
        anchors.margins: 12
        width: infoColumn.implicitWidth + 20
        height: infoColumn.implicitHeight + 14
        radius: 10
        color: Theme.surface
        opacity: 0.94
        Column {
            id: infoColumn
            anchors.centerIn: parent
            Repeater {
                model: screen.model.info
                Label {
                    required property string modelData
                    required property int index
                    text: modelData
                    textFormat: Text.PlainText
                    font.bold: index === 0
                    font.pixelSize: index === 0 ? 14 : 12
                    color: Theme.onSurface
                }
            }
        }
    }

    // The compass: shown on a turned map, always while heading-up and following; a tap turns the
    // map north and ends heading-up.
    MapCompass {
        objectName: "mapCompass"
        anchors.top: bar.bottom
        anchors.right: parent.right
        anchors.margins: 12
        controller: map.controller
        alwaysShow: screen.model.headingUp && screen.model.follow
        turnNorth: true
        size: 48
        onTapped: screen.model.compassTapped()
    }

    Column {
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        anchors.margins: 16
        anchors.bottomMargin: 16 + screen.lift
        spacing: 10
        // The buttons stand on a surface of the scheme (not the style's grey), so their icons can
        // be inked for it.
        RoundButton {
            objectName: "mapOrientation"
            width: 44
            height: 44
            Material.background: Theme.surfaceContainerHigh
            contentItem: Icon { name: screen.model.headingUp ? "navigation" : "explore"; color: Theme.onSurface }
            ToolTip.visible: hovered
            ToolTip.text: screen.model.headingUp ? Lang.tr("Север нагоре") : Lang.tr("По посоката на движение")
            onClicked: screen.model.toggleOrientation()
        }
        RoundButton {
            objectName: "mapFollow"
            width: 44
            height: 44
            visible: !screen.model.follow
            Material.background: Theme.surfaceContainerHigh
            contentItem: Icon { name: "my_location"; color: Theme.ink(Theme.primary, Theme.surfaceContainerHigh) }
            onClicked: screen.model.followAgain()
        }
    }

    Rectangle {
        objectName: "noRouting"
        visible: !screen.model.canRoute
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        anchors.margins: 12
        height: 56
        radius: 10
        color: Theme.surface
        Label {
            anchors.fill: parent
            anchors.margins: 12
            verticalAlignment: Text.AlignVCenter
            wrapMode: Text.Wrap
            text: screen.model.noRoutingText
            textFormat: Text.PlainText
            color: Theme.onSurface
        }
    }

    BottomSheet {
        id: pointSheet
        objectName: "pointSheet"
        property double lat: 0
        property double lng: 0
        property string title: ""
        property string coords: ""
        RowLayout {
            width: parent ? parent.width : 0
            spacing: 12
            Icon { name: "add_location_alt"; color: Theme.primary; Layout.leftMargin: 16 }
            Column {
                Layout.fillWidth: true
                Label { textFormat: Text.PlainText; width: parent.width; text: pointSheet.title; font.bold: true; maximumLineCount: 2; wrapMode: Text.Wrap; elide: Text.ElideRight; color: Theme.onSurface }
                Label { textFormat: Text.PlainText; text: pointSheet.coords; color: Theme.onSurfaceVariant; font.pixelSize: 12 }
            }
            BusyButton {
                objectName: "navigatePoint"
                Layout.rightMargin: 16
                text: Lang.tr("Навигирай")
                onClicked: {
                    pointSheet.close()
                    screen.model.navigateTo(pointSheet.lat, pointSheet.lng, pointSheet.title)
                }
            }
        }
    }

    BottomSheet {
        id: resultsSheet
        objectName: "resultsSheet"
        property var labels: []
        Column {
            width: parent ? parent.width : 0
            Repeater {
                model: resultsSheet.labels
                ItemDelegate {
                    required property string modelData
                    required property int index
                    objectName: "result" + index
                    width: parent.width
                    icon.source: ""
                    contentItem: RowLayout {
                        spacing: 12
                        Icon { name: "place"; color: Theme.primary }
                        Label { textFormat: Text.PlainText; Layout.fillWidth: true; text: modelData; elide: Text.ElideRight; color: Theme.onSurface }
                    }
                    onClicked: {
                        resultsSheet.close()
                        screen.model.showResult(index)
                    }
                }
            }
        }
    }

    BottomSheet {
        id: stopSheet
        objectName: "taskStopSheet"
        property int pin: -1
        property string title: ""
        property string subtitle: ""
        RowLayout {
            width: parent ? parent.width : 0
            spacing: 12
            Icon { name: "place"; color: Theme.primary; Layout.leftMargin: 16 }
            Column {
                Layout.fillWidth: true
                Label { textFormat: Text.PlainText; width: parent.width; text: stopSheet.title; font.bold: true; elide: Text.ElideRight; color: Theme.onSurface }
                Label { textFormat: Text.PlainText; width: parent.width; text: stopSheet.subtitle; maximumLineCount: 3; wrapMode: Text.Wrap; color: Theme.onSurfaceVariant; font.pixelSize: 12 }
            }
            BusyButton {
                objectName: "navigateStop"
                Layout.rightMargin: 16
                text: Lang.tr("Навигация")
                onClicked: {
                    stopSheet.close()
                    screen.model.navigateStop(stopSheet.pin)
                }
            }
        }
    }

    SnackBar {
        id: snackBar
        objectName: "mapSnack"
    }
}
