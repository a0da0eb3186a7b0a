import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Corvane
import Corvane.Map
import Corvane.Bans

// The driving-ban map: Europe coloured by the ban state of each country at the moment shown, the
// countries with a ban now or soon, and the cards of a tapped country. The list sits in a panel at
// the right from 720 px, else in a sheet over the map. Layout only; DrivingBansViewModel decides.
Page {
    id: page
    objectName: "drivingBansPage"
    property DrivingBansViewModel model: DrivingBansViewModel { shapesLayer: countries }
    readonly property bool wide: width >= 720
    readonly property color muted: Theme.onSurfaceVariant

    title: Lang.tr("Забрани за камиони")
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
                objectName: "refresh"
                contentItem: Icon { name: "refresh" }
                ToolTip.visible: hovered
                ToolTip.text: Lang.tr("Обнови")
                onClicked: page.model.load()
            }
        }
    }

    // The error page, only while no ban is held.
    ColumnLayout {
        objectName: "errorPage"
        visible: page.model.showErrorPage
        anchors.centerIn: parent
        width: parent.width - 48
        spacing: 12
        Text {
            objectName: "errorText"
            Layout.fillWidth: true
            text: page.model.errorText
            textFormat: Text.PlainText
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            color: Theme.onSurface
            font.family: Theme.fontFamily
            font.pixelSize: 15
        }
        Button {
            objectName: "retry"
            Layout.alignment: Qt.AlignHCenter
            highlighted: true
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
            background: Rectangle { radius: 20; color: Theme.secondaryContainer }
            onClicked: page.model.load()
        }
    }

    Item {
        id: body
        anchors.fill: parent
        visible: !page.model.showErrorPage

        MapView {
            id: map
            objectName: "banMap"
            anchors.left: parent.left
            anchors.top: parent.top
            anchors.bottom: parent.bottom
            anchors.right: page.wide ? panel.left : parent.right
            backgroundColor: "#0F1A22"
            clip: true
            minZoom: 2.5
            maxZoom: 9
            gestures: MapView.Drag | MapView.Fling | MapView.PinchZoom | MapView.PinchMove | MapView.DoubleTapZoom
                      | MapView.DoubleTapDragZoom | MapView.WheelZoom
            onTapped: (lat, lng) => page.model.tapMap(lat, lng)

            function fit() {
                if (width <= 0 || height <= 0)
                    return
                fitBounds(36.4, -5.5, 55.3, 30.5,
                          { left: 8, top: 8, right: 8, bottom: page.wide ? 8 : page.height * 0.4 })
            }
            onWidthChanged: fit()
            onHeightChanged: fit()
            onReadyChanged: fit()

            MapShapes { id: countries; objectName: "countries" }
            Repeater {
                model: page.model.roads
                delegate: MapPolyline {
                    required property var modelData
                    path: modelData.path
                    lineWidth: 4
                    color: "#D50000"
                    borderWidth: 1.5
                    borderColor: "white"
                }
            }
            Repeater {
                model: page.model.labels
                delegate: MapMarker {
                    required property var modelData
                    latitude: modelData.lat
                    longitude: modelData.lng
                    width: 30
                    height: 16
                    enabled: false
                    ShadowLabel {
                        anchors.fill: parent
                        text: modelData.code
                        color: "white"
                        pixelSize: 10.5
                        blur: 3
                    }
                }
            }
        }
        ProgressBar {
            objectName: "progress"
            anchors.left: map.left
            anchors.right: map.right
            anchors.top: map.top
            height: 3
            visible: page.model.loading
            indeterminate: true
        }

        Rectangle {
            id: panel
            objectName: "widePanel"
            visible: page.wide
            width: page.wide ? 380 : 0
            anchors.right: parent.right
            anchors.top: parent.top
            anchors.bottom: parent.bottom
            color: Theme.surface
            Rectangle {
                width: 1
                height: parent.height
                color: Qt.rgba(Theme.onSurface.r, Theme.onSurface.g, Theme.onSurface.b, 0.08)
            }
            Loader {
                anchors.fill: parent
                anchors.leftMargin: 1
                active: page.wide
                sourceComponent: listComponent
            }
        }

        DraggableSheet {
            id: sheet
            objectName: "narrowSheet"
            visible: !page.wide
            size: 0.42
            minSize: 0.2
            maxSize: 0.92
            snapSizes: [0.42]
            Loader {
                anchors.fill: parent
                active: !page.wide
                sourceComponent: listComponent
            }
        }
        Connections {
            target: page.model
            function onCountryPicked() {
                if (!page.wide && sheet.size < 0.5)
                    sheet.animateTo(0.62, 250)
            }
        }
    }

    Dialog {
        id: datePicker
        objectName: "datePicker"
        parent: Overlay.overlay
        anchors.centerIn: parent
        modal: true
        focus: true
        readonly property PopupFocus focusReturn: PopupFocus { popup: datePicker }
        padding: 8
        onAboutToShow: Navigator.overlayOpened()
        onClosed: Navigator.overlayClosed()
        Connections {
            target: Navigator
            function onCloseOverlaysRequested() { datePicker.close() }
        }
        contentItem: DatePicker {
            id: picker
            objectName: "datePickerView"
            minimumDate: page.model.pickerFirst
            maximumDate: page.model.pickerLast
            selectedDate: page.model.pickerDate
            onPicked: (date) => {
                datePicker.close()
                page.model.pickDate(date)
            }
        }
        function openPicker() {
            picker.showMonthOf(page.model.pickerDate)
            open()
        }
    }

    Component {
        id: listComponent
        Flickable {
            id: list
            clip: true
            contentHeight: listColumn.implicitHeight + (page.wide ? 32 : 24)
            boundsBehavior: Flickable.StopAtBounds

            ColumnLayout {
                id: listColumn
                y: page.wide ? 8 : 0
                width: list.width
                spacing: 0

                // The moment: now, a day chip, another date; the hour.
                Flickable {
                    Layout.fillWidth: true
                    Layout.preferredHeight: 48
                    contentWidth: chips.implicitWidth + 24
                    clip: true
                    flickableDirection: Flickable.HorizontalFlick
                    Row {
                        id: chips
                        x: 12
                        anchors.verticalCenter: parent.verticalCenter
                        spacing: 8
                        Chip {
                            objectName: "chipNow"
                            checkable: false
                            text: Lang.tr("Сега")
                            background: Rectangle {
                                radius: 8
                                color: page.model.nowMode ? Theme.secondaryContainer : "transparent"
                                border.width: page.model.nowMode ? 0 : 1
                                border.color: Theme.outline
                            }
                            contentItem: Row {
                                spacing: 8
                                Rectangle {
                                    width: 10
                                    height: 10
                                    radius: 5
                                    anchors.verticalCenter: parent.verticalCenter
                                    color: page.model.nowMode ? "#E53935" : page.muted
                                }
                                Text {
                                    text: Lang.tr("Сега")
                                    textFormat: Text.PlainText
                                    color: page.model.nowMode ? Theme.onSecondaryContainer : Theme.onSurfaceVariant
                                    font.family: Theme.fontFamily
                                    font.pixelSize: 14
                                    font.weight: Font.Medium
                                    anchors.verticalCenter: parent.verticalCenter
                                }
                            }
                            onClicked: page.model.chooseNow()
                        }
                        Repeater {
                            model: page.model.dayChips
                            delegate: Chip {
                                required property var modelData
                                objectName: "chipDay" + modelData.offset
                                checkable: true
                                checked: modelData.selected
                                text: modelData.label
                                onClicked: page.model.chooseDay(modelData.offset)
                            }
                        }
                        Chip {
                            objectName: "chipOtherDate"
                            iconName: "event"
                            text: Lang.tr("Друга дата")
                            onClicked: datePicker.openPicker()
                        }
                    }
                }
                RowLayout {
                    Layout.fillWidth: true
                    Layout.leftMargin: 16
                    Layout.rightMargin: 12
                    spacing: 4
                    Text {
                        objectName: "clockText"
                        Layout.preferredWidth: 64
                        text: page.model.clockText
                        textFormat: Text.PlainText
                        color: Theme.onSurface
                        font.family: Theme.fontFamily
                        font.pixelSize: 21
                        font.weight: Font.ExtraBold
                    }
                    Slider {
                        id: hourSlider
                        objectName: "hourSlider"
                        Layout.fillWidth: true
                        from: 0
                        to: 23
                        stepSize: 1
                        snapMode: Slider.SnapAlways
                        value: page.model.sliderValue
                        onMoved: page.model.setHour(value)
                        ToolTip {
                            parent: hourSlider.handle
                            visible: hourSlider.pressed
                            text: (Math.round(hourSlider.value) < 10 ? "0" : "") + Math.round(hourSlider.value) + ":00"
                        }
                    }
                }
                Flow {
                    objectName: "legend"
                    Layout.fillWidth: true
                    Layout.leftMargin: 16
                    Layout.rightMargin: 16
                    Layout.bottomMargin: 10
                    spacing: 12
                    Repeater {
                        model: [
                            { color: "#E53935", text: Lang.tr("забрана в цялата страна") },
                            { color: "#FB8C00", text: Lang.tr("по някои пътища / области") },
                            { color: "#FDD835", text: Lang.tr("започва до 3 ч") },
                            { color: "#2E4B3B", text: Lang.tr("без забрана") },
                            { color: "#2A3138", text: Lang.tr("няма данни") }
                        ]
                        delegate: Row {
                            required property var modelData
                            spacing: 6
                            height: 20
                            Rectangle {
                                width: 11
                                height: 11
                                radius: 3
                                anchors.verticalCenter: parent.verticalCenter
                                color: modelData.color
                                border.width: 1
                                border.color: Qt.rgba(1, 1, 1, 0.24)
                            }
                            Text {
                                anchors.verticalCenter: parent.verticalCenter
                                text: modelData.text
                                textFormat: Text.PlainText
                                color: Theme.onSurface
                                font.family: Theme.fontFamily
                                font.pixelSize: 12
                            }
                        }
                    }
                }
                Rectangle {
                    Layout.fillWidth: true
                    Layout.preferredHeight: 1
                    color: Qt.rgba(Theme.onSurface.r, Theme.onSurface.g, Theme.onSurface.b, 0.12)
                }

                // All countries.
                ColumnLayout {
                    Layout.fillWidth: true
                    visible: page.model.selected === ""
                    spacing: 0
                    Text {
                        objectName: "listHeader"
                        Layout.fillWidth: true
                        Layout.margins: 16
                        Layout.bottomMargin: 6
                        text: page.model.headerText
                        textFormat: Text.PlainText
                        color: page.muted
                        font.family: Theme.fontFamily
                        font.pixelSize: 12
                        font.weight: Font.Bold
                        font.letterSpacing: 0.8
                    }
                    Text {
                        objectName: "nothingNow"
                        Layout.fillWidth: true
                        Layout.margins: 16
                        visible: page.model.nothingNow
                        text: Lang.tr("В този момент няма забрани никъде.")
                        textFormat: Text.PlainText
                        wrapMode: Text.Wrap
                        color: Theme.onSurface
                        font.family: Theme.fontFamily
                        font.pixelSize: 14
                    }
                    Repeater {
                        model: page.model.rows
                        delegate: ItemDelegate {
                            required property var modelData
                            objectName: "row_" + modelData.code
                            Layout.fillWidth: true
                            leftPadding: 16
                            rightPadding: 12
                            onClicked: page.model.pick(modelData.code)
                            contentItem: RowLayout {
                                spacing: 12
                                BanFlag { code: modelData.code; size: 34 }
                                ColumnLayout {
                                    Layout.fillWidth: true
                                    spacing: 1
                                    Text {
                                        Layout.fillWidth: true
                                        text: modelData.name
                                        textFormat: Text.PlainText
                                        elide: Text.ElideRight
                                        color: Theme.onSurface
                                        font.family: Theme.fontFamily
                                        font.pixelSize: 16
                                        font.weight: Font.Bold
                                    }
                                    Text {
                                        objectName: "rowText_" + modelData.code
                                        Layout.fillWidth: true
                                        text: modelData.subtitle
                                        textFormat: Text.PlainText
                                        wrapMode: Text.Wrap
                                        maximumLineCount: 2
                                        elide: Text.ElideRight
                                        color: page.muted
                                        font.family: Theme.fontFamily
                                        font.pixelSize: 13
                                    }
                                }
                                Rectangle { width: 12; height: 12; radius: 6; color: modelData.color }
                                Icon { name: "chevron_right"; color: page.muted }
                            }
                        }
                    }
                    Text {
                        Layout.fillWidth: true
                        Layout.margins: 16
                        text: Lang.tr("Докосни държава за правилата ѝ. Часът е по часовника на телефона.")
                        textFormat: Text.PlainText
                        wrapMode: Text.Wrap
                        color: page.muted
                        font.family: Theme.fontFamily
                        font.pixelSize: 13
                    }
                }

                // One country.
                ColumnLayout {
                    objectName: "countryPanel"
                    Layout.fillWidth: true
                    visible: page.model.selected !== ""
                    spacing: 10
                    RowLayout {
                        Layout.fillWidth: true
                        Layout.leftMargin: 4
                        Layout.rightMargin: 16
                        Layout.topMargin: 8
                        spacing: 10
                        ToolButton {
                            objectName: "allCountries"
                            contentItem: Icon { name: "arrow_back" }
                            ToolTip.visible: hovered
                            ToolTip.text: Lang.tr("Всички държави")
                            onClicked: page.model.pick("")
                        }
                        BanFlag { code: page.model.selected; size: 34 }
                        ColumnLayout {
                            Layout.fillWidth: true
                            spacing: 0
                            Text {
                                objectName: "countryName"
                                Layout.fillWidth: true
                                text: page.model.selectedName
                                textFormat: Text.PlainText
                                elide: Text.ElideRight
                                color: Theme.onSurface
                                font.family: Theme.fontFamily
                                font.pixelSize: 20
                                font.weight: Font.ExtraBold
                            }
                            Text {
                                objectName: "countryVerified"
                                visible: text !== ""
                                text: page.model.selectedVerified
                                textFormat: Text.PlainText
                                color: page.muted
                                font.family: Theme.fontFamily
                                font.pixelSize: 12
                            }
                        }
                    }
                    Text {
                        objectName: "countryMessage"
                        Layout.fillWidth: true
                        Layout.leftMargin: 16
                        Layout.rightMargin: 16
                        visible: text !== ""
                        text: page.model.countryMessage
                        textFormat: Text.PlainText
                        wrapMode: Text.Wrap
                        color: Theme.onSurface
                        font.family: Theme.fontFamily
                        font.pixelSize: 14
                    }
                    Repeater {
                        model: page.model.cards
                        delegate: BanCard {
                            required property var modelData
                            required property int index
                            objectName: "card" + index
                            Layout.fillWidth: true
                            Layout.leftMargin: 12
                            Layout.rightMargin: 12
                            card: modelData
                        }
                    }
                }
            }
        }
    }
}
