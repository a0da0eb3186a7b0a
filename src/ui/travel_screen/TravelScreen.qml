import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Corvane
import Corvane.Map
import Corvane.Bans
import Corvane.Travel

// Where the driver has been by the driver card: a map of Europe without tiles (countries shaded by
// days, the selected one outlined, the recorded points and their track) and the report's tabs. The
// content sits 420 px wide at the right from 720 px, else under the map. Layout only;
// TravelViewModel decides.
Page {
    id: page
    objectName: "travelPage"
    property TravelViewModel model: TravelViewModel {
        mapView: map
        shapesLayer: outlines
        dotsLayer: dots
        trackLayer: track
    }
    readonly property bool wide: width >= 720
    readonly property color muted: Theme.onSurfaceVariant
    readonly property color rowSelected: Qt.rgba(Theme.primary.r, Theme.primary.g, Theme.primary.b, 0.14)

    title: Lang.tr("Къде съм бил")
    background: Rectangle { color: Theme.surface }

    header: ToolBar {
        background: Rectangle { color: Theme.surface }
        RowLayout {
            anchors.fill: parent
            ToolButton {
                objectName: "back"
                contentItem: Icon { name: "arrow_back" }
                onClicked: Navigator.pop()
            }
            Label {
                Layout.fillWidth: true
                text: page.title
                textFormat: Text.PlainText
                elide: Text.ElideRight
                font.pixelSize: Theme.titleLarge
                color: Theme.onSurface
            }
            ToolButton {
                objectName: "cardMenuButton"
                visible: page.model.cardMenu.length > 0
                contentItem: Icon { name: "badge" }
                ToolTip.visible: hovered
                ToolTip.text: Lang.tr("Карта на водача")
                onClicked: cardMenu.open()
                Menu {
                    id: cardMenu
                    readonly property PopupFocus focusReturn: PopupFocus { popup: cardMenu }
                    objectName: "cardMenu"
                    y: parent.height
                    Repeater {
                        model: page.model.cardMenu
                        delegate: MenuItem {
                            required property var modelData
                            objectName: "card_" + modelData.key
                            text: modelData.label
                            checkable: true
                            checked: modelData.checked
                            onTriggered: page.model.chooseCard(modelData.key)
                        }
                    }
                }
            }
            ToolButton {
                objectName: "periodButton"
                contentItem: Icon { name: "date_range" }
                ToolTip.visible: hovered
                ToolTip.text: Lang.tr("Период")
                onClicked: rangePicker.openWith(page.model.rangeFirst, page.model.rangeLast)
            }
            ToolButton {
                objectName: "refresh"
                enabled: !page.model.loading
                contentItem: Icon { name: "refresh"; opacity: parent.enabled ? 1 : 0.38 }
                ToolTip.visible: hovered
                ToolTip.text: Lang.tr("Обнови")
                onClicked: page.model.refresh()
            }
        }
    }

    // ---- the map ----
    Item {
        id: mapArea
        anchors.left: parent.left
        anchors.top: parent.top
        anchors.right: page.wide ? content.left : parent.right
        height: page.wide ? parent.height : parent.height * 0.38

        MapView {
            id: map
            objectName: "travelMap"
            anchors.fill: parent
            clip: true
            backgroundColor: "#0F1A22"
            minZoom: 2.5
            maxZoom: 13
            gestures: MapView.Drag | MapView.Fling | MapView.PinchZoom | MapView.PinchMove | MapView.DoubleTapZoom
                      | MapView.DoubleTapDragZoom | MapView.WheelZoom
            onWidthChanged: page.model.fitEurope()
            onHeightChanged: page.model.fitEurope()
            onTapped: (lat, lng, x, y) => {
                const info = page.model.tap(lat, lng, x, y)
                if (info !== "") {
                    snack.hide()
                    snack.show(info)
                }
            }

            MapShapes { id: outlines; objectName: "outlines" }
            MapPolyline { id: track; objectName: "track" }
            MapDots { id: dots; objectName: "dots" }
            Repeater {
                model: page.model.labels
                delegate: MapMarker {
                    required property var modelData
                    latitude: modelData.lat
                    longitude: modelData.lng
                    width: 44
                    height: 30
                    enabled: false
                    ShadowLabel {
                        anchors.top: parent.top
                        width: parent.width
                        height: 16
                        text: modelData.code
                        color: "white"
                        pixelSize: 10.5
                        blur: 3
                    }
                    ShadowLabel {
                        anchors.bottom: parent.bottom
                        width: parent.width
                        height: 14
                        text: modelData.days
                        color: Qt.rgba(1, 1, 1, 0.7)
                        pixelSize: 9.5
                        weight: Font.Normal
                        blur: 3
                    }
                }
            }
        }
        ProgressBar {
            objectName: "progress"
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.top: parent.top
            height: 3
            visible: page.model.loading
            indeterminate: true
        }
    }

    // ---- the content ----
    Item {
        id: content
        objectName: "travelContent"
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        anchors.top: page.wide ? parent.top : mapArea.bottom
        width: page.wide ? 420 : parent.width

        Rectangle {
            visible: page.wide
            width: 1
            height: parent.height
            color: Qt.rgba(Theme.onSurface.r, Theme.onSurface.g, Theme.onSurface.b, 0.08)
        }

        // The empty view: a spinner, no connection, or no data yet.
        ColumnLayout {
            objectName: "emptyView"
            visible: page.model.emptyMode !== ""
            anchors.centerIn: parent
            width: parent.width - 48
            spacing: 12
            BusyIndicator {
                Layout.alignment: Qt.AlignHCenter
                visible: page.model.emptyMode === "loading"
                running: visible
            }
            Text {
                objectName: "emptyText"
                Layout.fillWidth: true
                visible: page.model.emptyMode !== "loading"
                text: page.model.emptyText
                textFormat: Text.PlainText
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.Wrap
                color: Theme.onSurface
                font.family: Theme.fontFamily
                font.pixelSize: 15
            }
            Button {
                objectName: "emptyRefresh"
                Layout.alignment: Qt.AlignHCenter
                visible: page.model.emptyMode !== "loading"
                enabled: !page.model.loading
                contentItem: Row {
                    spacing: 8
                    Icon { name: "refresh"; size: 18; color: Theme.onSecondaryContainer; anchors.verticalCenter: parent.verticalCenter }
                    Text {
                        anchors.verticalCenter: parent.verticalCenter
                        text: Lang.tr("Обнови")
                        textFormat: Text.PlainText
                        color: Theme.onSecondaryContainer
                        font.family: Theme.fontFamily
                        font.pixelSize: 14
                        font.weight: Font.DemiBold
                    }
                }
                background: Rectangle { radius: 20; color: Theme.secondaryContainer; opacity: parent.enabled ? 1 : 0.5 }
                onClicked: page.model.refresh()
            }
        }

        ColumnLayout {
            anchors.fill: parent
            anchors.leftMargin: page.wide ? 1 : 0
            visible: page.model.emptyMode === ""
            spacing: 0

            // The status strip.
            Text {
                objectName: "staleText"
                Layout.fillWidth: true
                Layout.leftMargin: 16
                Layout.rightMargin: 16
                Layout.topMargin: 8
                visible: page.model.staleText !== ""
                text: page.model.staleText
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                color: Theme.tertiary
                font.family: Theme.fontFamily
                font.pixelSize: 13
            }
            RowLayout {
                Layout.fillWidth: true
                Layout.leftMargin: 16
                Layout.rightMargin: 8
                visible: page.model.periodText !== ""
                Text {
                    objectName: "periodText"
                    Layout.fillWidth: true
                    text: page.model.periodText
                    textFormat: Text.PlainText
                    elide: Text.ElideRight
                    color: Theme.onSurface
                    font.family: Theme.fontFamily
                    font.pixelSize: 14
                    font.weight: Font.DemiBold
                }
                Button {
                    objectName: "wholeYear"
                    flat: true
                    text: Lang.tr("Последните 12 месеца")
                    onClicked: page.model.wholeYear()
                }
            }

            TabBar {
                id: tabs
                objectName: "tabs"
                Layout.fillWidth: true
                background: Rectangle { color: Theme.surface }
                Repeater {
                    model: [Lang.tr("Държави"), Lang.tr("Дни"), Lang.tr("Курсове"), Lang.tr("Месеци")]
                    delegate: TabButton {
                        required property string modelData
                        required property int index
                        objectName: "tab_" + index
                        text: modelData
                        width: implicitWidth
                    }
                }
            }

            StackLayout {
                Layout.fillWidth: true
                Layout.fillHeight: true
                currentIndex: tabs.currentIndex

                // Countries.
                Flickable {
                    objectName: "countriesTab"
                    clip: true
                    contentHeight: countriesColumn.height + 24
                    ScrollBar.vertical: ScrollBar {}
                    Column {
                        id: countriesColumn
                        width: parent.width
                        TravelRow {
                            objectName: "totals"
                            title: page.model.totalsTitle
                            subtitle: page.model.totalsSubtitle
                        }
                        Repeater {
                            model: page.model.countries
                            delegate: ExpandableTile {
                                id: countryRow
                                required property var modelData
                                objectName: "country_" + modelData.code
                                title: modelData.name
                                subtitle: modelData.subtitle
                                stateKey: "country-" + modelData.code
                                initiallyExpanded: modelData.code === page.model.selectedCountry
                                leading: Component { BanFlag { code: countryRow.modelData.code; size: 30 } }
                                onToggled: (open) => page.model.pickCountry(open ? modelData.code : "")
                                Column {
                                    x: 72
                                    width: parent.width - 88
                                    bottomPadding: 8
                                    Text {
                                        visible: countryRow.modelData.records !== ""
                                        width: parent.width
                                        text: countryRow.modelData.records
                                        textFormat: Text.PlainText
                                        wrapMode: Text.Wrap
                                        color: Theme.onSurface
                                        font.family: Theme.fontFamily
                                        font.pixelSize: 14
                                    }
                                    Item { width: 1; height: 6 }
                                    Repeater {
                                        model: countryRow.modelData.periods
                                        delegate: Text {
                                            required property string modelData
                                            text: modelData
                                            textFormat: Text.PlainText
                                            color: Theme.onSurface
                                            font.family: Theme.fontFamily
                                            font.pixelSize: 14
                                        }
                                    }
                                    Text {
                                        visible: countryRow.modelData.unrecorded !== ""
                                        width: parent.width
                                        text: countryRow.modelData.unrecorded
                                        textFormat: Text.PlainText
                                        wrapMode: Text.Wrap
                                        color: page.muted
                                        font.family: Theme.fontFamily
                                        font.pixelSize: 12
                                    }
                                }
                            }
                        }
                        Rectangle {
                            visible: page.model.crossings.length > 0
                            width: parent.width
                            height: 1
                            color: Theme.outlineVariant
                        }
                        Text {
                            visible: page.model.crossings.length > 0
                            leftPadding: 16
                            topPadding: 12
                            bottomPadding: 4
                            text: Lang.tr("Смени на държава")
                            textFormat: Text.PlainText
                            color: Theme.onSurface
                            font.family: Theme.fontFamily
                            font.pixelSize: 14
                            font.weight: Font.Medium
                        }
                        Repeater {
                            model: page.model.crossings
                            delegate: TravelRow {
                                required property var modelData
                                required property int index
                                objectName: "crossing_" + index
                                dense: true
                                icon: modelData.exact ? "flag" : "swap_horiz"
                                iconColor: modelData.exact ? "#FFD54F" : Theme.onSurfaceVariant
                                title: modelData.title
                                subtitle: modelData.subtitle
                            }
                        }
                        Text {
                            objectName: "cardNote"
                            visible: page.model.cardNote !== ""
                            x: 16
                            width: parent.width - 32
                            topPadding: 12
                            text: page.model.cardNote
                            textFormat: Text.PlainText
                            wrapMode: Text.Wrap
                            color: page.muted
                            font.family: Theme.fontFamily
                            font.pixelSize: 12
                        }
                    }
                }

                // Days.
                ListView {
                    objectName: "daysTab"
                    clip: true
                    model: page.model.days
                    footer: Item { width: 1; height: 24 }
                    ScrollBar.vertical: ScrollBar {}
                    delegate: TravelRow {
                        required property var modelData
                        required property int index
                        objectName: "day_" + index
                        width: ListView.view.width
                        title: modelData.title
                        subtitle: modelData.subtitle
                        trailing: modelData.km
                        selected: modelData.selected
                        tappable: true
                        onTapped: daySheet.showSheet(page.model.pickDay(index))
                    }
                }

                // Trips.
                Item {
                    Text {
                        objectName: "noTrips"
                        visible: page.model.trips.length === 0
                        anchors.fill: parent
                        anchors.margins: 24
                        horizontalAlignment: Text.AlignHCenter
                        verticalAlignment: Text.AlignVCenter
                        wrapMode: Text.Wrap
                        text: Lang.tr("Няма курсове в чужбина за този период.")
                        textFormat: Text.PlainText
                        color: page.muted
                        font.family: Theme.fontFamily
                        font.pixelSize: 15
                    }
                    ListView {
                        objectName: "tripsTab"
                        anchors.fill: parent
                        clip: true
                        model: page.model.trips
                        footer: Item { width: 1; height: 24 }
                        ScrollBar.vertical: ScrollBar {}
                        delegate: TravelRow {
                            required property var modelData
                            required property int index
                            objectName: "trip_" + index
                            width: ListView.view.width
                            icon: "local_shipping"
                            title: modelData.title
                            subtitle: modelData.subtitle
                            selected: modelData.selected
                            tappable: true
                            onTapped: daySheet.showSheet(page.model.pickTrip(index))
                        }
                    }
                }

                // Months.
                ListView {
                    objectName: "monthsTab"
                    clip: true
                    model: page.model.months
                    footer: Item { width: 1; height: 24 }
                    ScrollBar.vertical: ScrollBar {}
                    delegate: ExpandableTile {
                        id: monthRow
                        required property var modelData
                        width: ListView.view.width
                        title: modelData.title
                        subtitle: modelData.subtitle
                        stateKey: modelData.key
                        Column {
                            x: 16
                            width: parent.width - 32
                            bottomPadding: 8
                            Repeater {
                                model: monthRow.modelData.lines
                                delegate: Text {
                                    required property string modelData
                                    text: modelData
                                    textFormat: Text.PlainText
                                    color: Theme.onSurface
                                    font.family: Theme.fontFamily
                                    font.pixelSize: 14
                                }
                            }
                        }
                    }
                }
            }
        }
    }

    TravelSheet { id: daySheet }
    SnackBar { id: snack; objectName: "snack" }
    DateRangePicker {
        id: rangePicker
        objectName: "rangePicker"
        helpText: Lang.tr("Период")
        minimumDate: page.model.pickerFirst
        maximumDate: page.model.pickerLast
        onPicked: (first, last) => page.model.chooseRange(first, last)
    }
}
