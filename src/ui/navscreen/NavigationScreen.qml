import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Corvane
import Corvane.Map
import Corvane.Bans
import Corvane.Navigation

// The turn-by-turn navigation screen: the map with the route, its markers and the vehicle, leaned
// back in 3-D while driving, the overlays over it and the guidance panel beside it (wide) or below
// it. Layout only: NavigationScreenModel and its layout, map and chooser models decide. Pushed
// with `stop` as a page of its own, or placed by the home shell with `embedded`.
Item {
    id: screen
    objectName: "navScreen"
    property var stop
    property bool embedded: false
    readonly property alias model: vm
    readonly property var layout: vm.layout
    readonly property var mapModel: vm.mapModel
    readonly property alias mapView: mapView
    signal endRequested()
    signal openTaskRequested()

    NavigationScreenModel {
        id: vm
        stop: screen.stop
        embedded: screen.embedded
        pageId: !screen.embedded && screen.parent && screen.parent.pageId !== undefined ? screen.parent.pageId : 0
        map: mapView.controller
        onSnack: (text, ms, closable) => Navigator.showMessage(text)
        onViewMenuRequested: viewMenu.open()
        onEndRequested: screen.endRequested()
        onOpenTaskRequested: screen.openTaskRequested()
    }
    onWidthChanged: vm.setWindowSize(width, height)
    onHeightChanged: vm.setWindowSize(width, height)
    Component.onCompleted: vm.setWindowSize(width, height)

    // The follow camera's frame step; a frame moves the camera and the arrow only.
    FrameAnimation {
        running: screen.visible
        onTriggered: vm.frame(elapsedTime)
    }

    // --- the map region -------------------------------------------------------------------------
    Item {
        id: region
        objectName: "mapRegion"
        anchors.left: parent.left
        anchors.top: parent.top
        width: screen.layout.wide ? screen.width - panel.width : screen.width
        height: screen.layout.wide ? screen.height : screen.height - panel.height
        // The sizes the layout fits the overlays to.
        readonly property size bottomSize: detourCard.visible ? Qt.size(detourCard.width, detourCard.height)
                                         : trafficPill.visible ? Qt.size(trafficPill.width, trafficPill.height) : Qt.size(0, 0)
        onWidthChanged: screen.layout.measure("region", width, height)
        onHeightChanged: screen.layout.measure("region", width, height)
        onBottomSizeChanged: screen.layout.measure("bottom", bottomSize.width, bottomSize.height)

        Item {
            id: area
            objectName: "mapArea"
            anchors.fill: parent
            clip: true
            onWidthChanged: vm.setAreaSize(width, height)
            onHeightChanged: vm.setAreaSize(width, height)
            Component.onCompleted: vm.setAreaSize(width, height)

            Rectangle { // the sky above the leaned map, whose far edge stays within its band
                anchors.left: parent.left
                anchors.right: parent.right
                height: parent.height * 0.14
                gradient: Gradient {
                    GradientStop { position: 0.0; color: vm.skyTop }
                    GradientStop { position: 1.0; color: vm.skyBottom }
                }
            }

            MapView {
                id: mapView
                objectName: "navMap"
                x: (area.width - width) / 2
                y: area.height - height
                width: vm.mapWidth
                height: vm.mapHeight
                backgroundColor: "#E0E0E0"
                gestures: MapView.DoubleTapZoom | MapView.WheelZoom
                transform: Matrix4x4 { matrix: vm.mapMatrix }

                MapTiles { navigation: true }
                TrafficTiles { routes: screen.mapModel.trafficRoutes }
                NavMapLines { objectName: "navLines"; model: screen.mapModel }
                Repeater {
                    model: screen.mapModel.markers
                    delegate: MapMarker {
                        id: marker
                        required property var modelData
                        readonly property string kind: modelData.kind
                        objectName: "marker_" + kind
                        latitude: modelData.lat
                        longitude: modelData.lng
                        width: modelData.size
                        height: modelData.size
                        anchorY: kind === "destination" || kind === "preview" ? 1 : 0.5
                        rotatesWithMap: kind === "destination" || kind === "preview"
                        Icon { // the pin of the destination, or of a picked point while its role is chosen
                            visible: marker.kind === "destination" || marker.kind === "preview"
                            anchors.fill: parent
                            name: marker.kind === "preview" ? "place" : "location_on"
                            size: parent.width
                            color: marker.kind === "preview" ? "#EF6C00" : "#D32F2F"
                        }
                        Rectangle { // a via: numbered, or a road stop's icon on a green disc
                            visible: marker.kind === "via"
                            anchors.centerIn: parent
                            width: marker.modelData.fromStop ? 34 : parent.width
                            height: width
                            radius: width / 2
                            color: marker.modelData.color
                            border.color: "white"
                            border.width: marker.modelData.fromStop ? 0 : 2.5
                            Text {
                                anchors.centerIn: parent
                                visible: !marker.modelData.fromStop
                                text: String(marker.modelData.number)
                                color: "white"
                                font.family: Theme.fontFamily
                                font.pixelSize: 16
                                font.bold: true
                                textFormat: Text.PlainText
                            }
                            StopIcon {
                                anchors.centerIn: parent
                                visible: marker.modelData.fromStop
                                stop: marker.modelData.icon
                                size: 28
                            }
                            TapHandler { onTapped: vm.button("points") }
                        }
                        CameraSign {
                            visible: marker.kind === "camera"
                            anchors.centerIn: parent
                            size: 34
                            redLight: marker.modelData.redLight === true
                        }
                        StopIcon { // a road stop ahead
                            visible: marker.kind === "roadStop"
                            anchors.centerIn: parent
                            stop: marker.modelData.icon
                            size: 34
                            TapHandler { onTapped: stopSheet.openFor(marker.modelData.id) }
                        }
                    }
                }
                MapMarker { // the vehicle, on the map while the camera does not follow
                    objectName: "arrowMarker"
                    visible: vm.arrowShown && !vm.arrowOverlay
                    latitude: vm.arrowLat
                    longitude: vm.arrowLng
                    rotatesWithMap: true
                    heading: vm.arrowHeading
                    width: 56
                    height: 56
                    TruckArrow { anchors.fill: parent; color: screen.mapModel.arrowColor }
                }
                MapTouch {
                    tiltEnabled: !screen.layout.choosing
                    tiltArea: area
                    onTiltStarted: vm.tiltStart()
                    onTiltMoved: dy => vm.tiltBy(dy)
                    onTiltEnded: vm.tiltEnd()
                }
            }

            Rectangle { // haze over the far edge
                anchors.left: parent.left
                anchors.right: parent.right
                height: parent.height * 0.26
                enabled: false
                gradient: Gradient {
                    GradientStop { position: 0.2; color: Qt.rgba(vm.skyBottom.r, vm.skyBottom.g, vm.skyBottom.b, 0) }
                    GradientStop { position: 0.42; color: Qt.rgba(vm.skyBottom.r, vm.skyBottom.g, vm.skyBottom.b, vm.hazeOpacity) }
                    GradientStop { position: 1.0; color: Qt.rgba(vm.skyBottom.r, vm.skyBottom.g, vm.skyBottom.b, 0) }
                }
            }

            TruckArrow { // the vehicle over the map while following
                objectName: "arrowOverlay"
                visible: vm.arrowOverlay
                enabled: false
                width: 60
                height: 60
                x: (area.width - 60) / 2
                y: vm.headingUp ? screen.layout.vehicleY - 30 : (area.height - 60) / 2
                rotation: vm.headingUp ? 0 : vm.arrowHeading
                color: screen.mapModel.arrowColor
            }
        }

        // --- overlays, in drawing order ---------------------------------------------------------
        // The overlays in a clipped layer of their own, which Qt's renderer batches apart: their
        // texts change every second (distances, times, the speed), and a text item replaces its
        // node with each change; outside such a layer a new node makes the renderer build all its
        // batches anew, the map's every vertex with them. All of them lie within the region.
        Item {
            objectName: "overlays"
            anchors.fill: parent
            clip: true

            Column { // top left: the speed bubble, then the compass
                x: 10
                y: screen.layout.sideTop
                onWidthChanged: screen.layout.measure("topLeft", width, height)
                onHeightChanged: screen.layout.measure("topLeft", width, height)
                spacing: 8
                NavSpeedBubble { objectName: "speedBubble"; speed: vm.guidance.speed; unit: vm.guidance.speedUnit }
                MapCompass {
                    objectName: "navCompass"
                    controller: mapView.controller
                    alwaysShow: screen.layout.compassAlwaysShown
                    turnNorth: screen.layout.compassTurnsNorth
                    size: 52
                    onTapped: vm.north()
                    onShownReported: shown => vm.compassShownChanged(shown)
                }
            }

            Column { // top right: the signs, then the round buttons
                objectName: "topRight"
                anchors.right: parent.right
                anchors.rightMargin: 10
                y: screen.layout.sideTop
                spacing: 8
                NavSigns {
                    objectName: "signs"; anchors.right: parent.right; signs: vm.signs; compact: screen.layout.signsCompact
                    onWidthChanged: screen.layout.measure("signs", width, height)
                    onHeightChanged: screen.layout.measure("signs", width, height)
                }
                Grid {
                    objectName: "buttonGrid"
                    anchors.right: parent.right
                    columns: screen.layout.buttonColumns
                    spacing: 8
                    layoutDirection: Qt.RightToLeft
                    Repeater {
                        model: screen.layout.buttons
                        delegate: NavRoundButton {
                            required property var modelData
                            objectName: modelData.id === "menu" ? "navMenu" : "nav_" + modelData.id
                            iconName: modelData.icon
                            tooltip: modelData.tooltip
                            badge: modelData.badge
                            onClicked: vm.button(modelData.id)
                        }
                    }
                }
            }

            Column { // top centre: sign board, lane strip, next via, section card, reckoning notice
                objectName: "topCentre"
                x: screen.layout.centreLeft
                y: 10
                width: Math.max(0, region.width - screen.layout.centreLeft - screen.layout.centreRight)
                onImplicitWidthChanged: screen.layout.measure("centre", implicitWidth, height)
                onHeightChanged: screen.layout.measure("centre", implicitWidth, height)
                spacing: 6
                NavSignBoard {
                    objectName: "signBoard"
                    anchors.horizontalCenter: parent.horizontalCenter
                    board: vm.guidance.signBoard
                }
                NavLaneStrip { objectName: "laneStrip"; anchors.horizontalCenter: parent.horizontalCenter; strip: screen.layout.hasProgress ? vm.laneStrip : null }
                Rectangle {
                    objectName: "viaChip"
                    visible: screen.layout.viaChipShown
                    anchors.horizontalCenter: parent.horizontalCenter
                    width: Math.min(parent.width, chip.implicitWidth + 24)
                    height: 36
                    radius: 18
                    color: screen.layout.viaChipColor
                    RowLayout {
                        id: chip
                        anchors.fill: parent
                        anchors.leftMargin: 12
                        anchors.rightMargin: 12
                        spacing: 6
                        Icon { name: screen.layout.viaChipIcon; size: 18; color: screen.layout.viaChipInk }
                        Text {
                            Layout.fillWidth: true
                            text: screen.layout.viaChipText
                            color: screen.layout.viaChipInk
                            font.family: Theme.fontFamily
                            font.pixelSize: 14
                            font.bold: true
                            elide: Text.ElideRight
                            maximumLineCount: 1
                            textFormat: Text.PlainText
                        }
                        Icon { name: "list"; size: 18; color: screen.layout.viaChipInk }
                    }
                    TapHandler { onTapped: vm.button("points") }
                }
                NavSectionCard { objectName: "sectionCard"; anchors.horizontalCenter: parent.horizontalCenter; maxWidth: parent.width; card: vm.sectionCard }
                Rectangle {
                    objectName: "reckoningNotice"
                    visible: screen.layout.reckoningText !== ""
                    anchors.horizontalCenter: parent.horizontalCenter
                    width: Math.min(parent.width, notice.implicitWidth + 24)
                    height: notice.implicitHeight + 12
                    radius: 8
                    color: "#E6111111"
                    Text {
                        id: notice
                        anchors.centerIn: parent
                        width: Math.min(implicitWidth, parent.parent.width - 24)
                        text: screen.layout.reckoningText
                        color: "white"
                        horizontalAlignment: Text.AlignHCenter
                        wrapMode: Text.WordWrap
                        font.family: Theme.fontFamily
                        font.pixelSize: 13
                        textFormat: Text.PlainText
                    }
                }
            }

            Item { // the road stops ahead, on the left edge
                objectName: "stopsPanelSlot"
                visible: screen.layout.stopsPanelShown
                x: 10
                y: screen.layout.stopsPanelY
                width: 0
                height: Math.max(0, region.height - y - screen.layout.stopsPanelBottom)
                NavStopsPanel {
                    height: parent.height
                    onWidthChanged: screen.layout.measure("stops", width, height)
                    screen: vm
                    onStopTapped: id => stopSheet.openFor(id)
                    onAllTapped: allStops.open()
                }
            }

            NavDetourCard { // the detour card, or else the traffic pill
                id: detourCard
                objectName: "detourCard"
                anchors.bottom: parent.bottom
                anchors.bottomMargin: 10
                anchors.horizontalCenter: parent.horizontalCenter
                width: Math.min(460, region.width - 20)
                card: vm.detourCard
            }
            NavTrafficPill {
                id: trafficPill
                objectName: "trafficPill"
                anchors.bottom: parent.bottom
                anchors.bottomMargin: 10
                anchors.horizontalCenter: parent.horizontalCenter
                width: region.width - 120
                pill: vm.trafficPill
            }

            // The route chooser card.
            Rectangle {
                objectName: "chooser"
                visible: vm.chooser.shown
                anchors.left: parent.left
                anchors.right: parent.right
                anchors.bottom: parent.bottom
                anchors.margins: 8
                readonly property real fullHeight: chooserColumn.implicitHeight + 6 + goButton.implicitHeight + 16
                onFullHeightChanged: screen.layout.measure("chooser", width, fullHeight)
                height: Math.min(fullHeight, screen.layout.chooserHeight > 0 ? screen.layout.chooserHeight : fullHeight)
                radius: 14
                color: "white"
                border.color: Qt.rgba(0, 0, 0, 0.12)
                Flickable { // the rows scroll when the card is held lower than they need
                    objectName: "chooserScroll"
                    anchors.left: parent.left
                    anchors.right: parent.right
                    anchors.top: parent.top
                    anchors.bottom: goButton.top
                    anchors.margins: 8
                    anchors.bottomMargin: 6
                    clip: true
                    contentHeight: chooserColumn.implicitHeight
                    boundsBehavior: Flickable.StopAtBounds
                ColumnLayout {
                    id: chooserColumn
                    width: parent.width
                    spacing: 6
                    RouteBansBanner { // the bans on the highlighted route
                        objectName: "chooserBans"
                        Layout.fillWidth: true
                        Layout.preferredHeight: implicitHeight
                        preview: true
                        route: vm.chooser.route
                    }
                    Repeater {
                        model: screen.visible ? screen.model.chooser : null
                        delegate: Rectangle {
                            required property int index
                            required property bool highlighted
                            required property color dot
                            required property string duration
                            required property string detail
                            required property string trailing
                            required property bool fastest
                            objectName: "choice_" + index
                            Layout.fillWidth: true
                            implicitHeight: row.implicitHeight + 16
                            // The card's height down to this route, with the start button under it.
                            readonly property real cardReach: y + height + 6 + goButton.implicitHeight + 16
                            onCardReachChanged: screen.layout.measureChooserRow(index, cardReach)
                            radius: 8
                            color: highlighted ? "#E3F2FD" : "white"
                            border.width: highlighted ? 2 : 1
                            border.color: highlighted ? "#1E88E5" : "#E0E0E0"
                            RowLayout {
                                id: row
                                anchors.fill: parent
                                anchors.margins: 8
                                spacing: 10
                                Rectangle { width: 12; height: 12; radius: 6; color: dot }
                                Text { text: duration; font.bold: true; font.pixelSize: 16; color: "black"; textFormat: Text.PlainText }
                                Text {
                                    Layout.fillWidth: true
                                    text: detail
                                    maximumLineCount: 2
                                    wrapMode: Text.WordWrap
                                    elide: Text.ElideRight
                                    color: "#455A64"
                                    textFormat: Text.PlainText
                                }
                                Text { text: trailing; color: fastest ? "#2E7D32" : "#455A64"; textFormat: Text.PlainText }
                            }
                            TapHandler { onTapped: screen.model.chooser.pick(index) }
                        }
                    }
                }
                }
                BusyButton {
                    id: goButton
                    objectName: "go"
                    anchors.left: parent.left
                    anchors.right: parent.right
                    anchors.bottom: parent.bottom
                    anchors.margins: 8
                    implicitHeight: 48
                    variant: "filled"
                    iconName: "navigation"
                    text: screen.model.chooser.goText
                    onClicked: screen.model.chooser.start()
                }
            }
        }
    }

    GuidancePanel {
        id: panel
        objectName: "guidancePanel"
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        width: screen.layout.wide ? screen.layout.panelWidth : screen.width
        height: screen.layout.wide ? screen.height : implicitHeight
        maxHeight: screen.layout.wide ? screen.height : screen.layout.panelMaxHeight
        model: vm
    }

    NavPointSheets {
        model: vm
    }

    NavViewMenu {
        id: viewMenu
        objectName: "viewMenu"
        model: screen.model
    }
    NavStopSheet { id: stopSheet; objectName: "stopSheet"; screen: vm }
    NavAllStopsSheet { id: allStops; objectName: "allStops"; screen: vm; onStopTapped: id => stopSheet.openFor(id) }
}
