import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Corvane
import Corvane.CardActivity

// One card day in full: the detailed bar, totals, the log of stretches, km, places, incidents and
// the downloads it came from; chevrons and a quick sideways swipe move to the neighbouring days.
// Layout only; CardDayViewModel decides every text and state.
Page {
    id: page
    objectName: "cardDayPage"
    property var monthRef
    property int index: 0
    property string zone
    // The day's infringement and compensation marks, made anew for each day with `date` and `tz`;
    // without one, the card report module's sections when the app has them.
    property Component marksComponent: null
    property CardDayViewModel model: CardDayViewModel {
        monthRef: page.monthRef
        startIndex: page.index
        zone: page.zone
    }

    title: page.model.title
    background: Rectangle { color: Theme.surface }

    function openDetails(segment) {
        const d = page.model.details(segment)
        if (d.rows === undefined)
            return
        details.info = d
        page.model.select(segment)
        details.open()
    }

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
                objectName: "dayTitle"
                Layout.fillWidth: true
                text: page.title
                textFormat: Text.PlainText
                elide: Text.ElideRight
                font.pixelSize: Theme.titleLarge
                color: Theme.onSurface
            }
            ToolButton {
                objectName: "olderDay"
                enabled: page.model.canOlder
                contentItem: Icon { name: "chevron_left"; opacity: parent.enabled ? 1 : 0.38 }
                ToolTip.visible: hovered
                ToolTip.text: Lang.tr("По-стар ден")
                onClicked: page.model.older()
            }
            ToolButton {
                objectName: "newerDay"
                enabled: page.model.canNewer
                contentItem: Icon { name: "chevron_right"; opacity: parent.enabled ? 1 : 0.38 }
                ToolTip.visible: hovered
                ToolTip.text: Lang.tr("По-нов ден")
                onClicked: page.model.newer()
            }
        }
    }

    component Heading: Label {
        Layout.fillWidth: true
        Layout.topMargin: 16
        textFormat: Text.PlainText
        font.pixelSize: Theme.titleMedium
        font.weight: Font.DemiBold
        color: Theme.onSurface
    }
    component Small: Label {
        Layout.fillWidth: true
        visible: text !== ""
        textFormat: Text.PlainText
        wrapMode: Text.Wrap
        font.pixelSize: 12
        color: Theme.onSurfaceVariant
    }
    component Value: Label {
        textFormat: Text.PlainText
        color: Theme.onSurface
    }
    component TwoLines: RowLayout {
        id: two
        property string icon
        property color iconColor: Theme.error
        property string title
        property string subtitle
        Layout.fillWidth: true
        spacing: 12
        Icon { name: two.icon; color: two.iconColor; size: 20 }
        Column {
            Layout.fillWidth: true
            Label { width: parent.width; text: two.title; textFormat: Text.PlainText; wrapMode: Text.Wrap; color: Theme.onSurface }
            Label {
                width: parent.width
                visible: text !== ""
                text: two.subtitle
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                font.pixelSize: 12
                color: Theme.onSurfaceVariant
            }
        }
    }

    Flickable {
        id: body
        objectName: "dayBody"
        anchors.fill: parent
        contentWidth: width
        contentHeight: column.implicitHeight + 32
        flickableDirection: Flickable.VerticalFlick
        clip: true

        DragHandler {
            objectName: "daySwipe"
            target: null
            yAxis.enabled: false
            onActiveChanged: if (!active) page.model.fling(centroid.velocity.x)
        }

        ColumnLayout {
            id: column
            x: 16
            y: 8
            width: body.width - 32
            spacing: 6

            Small { objectName: "zoneLine"; text: page.model.zoneLine }
            DayBar {
                id: bar
                objectName: "dayBar"
                Layout.fillWidth: true
                Layout.preferredHeight: implicitHeight
                detailed: true
                day: page.model.bar
                selected: page.model.selected
                onSegmentTapped: (segment) => page.openDetails(segment)
                TapHandler { onTapped: (point) => bar.tapAt(point.position.x) }
            }
            Small { text: Lang.tr("Натисни отрязък за подробности") }
            Flow {
                Layout.fillWidth: true
                spacing: 12
                Repeater {
                    model: page.model.legend
                    Row {
                        required property var modelData
                        spacing: 6
                        ActivitySwatch { kind: modelData.kind; manual: modelData.manual; size: 14; anchors.verticalCenter: parent.verticalCenter }
                        Label { text: modelData.label; textFormat: Text.PlainText; font.pixelSize: 12; color: Theme.onSurface }
                    }
                }
            }
            Small { objectName: "incompleteNote"; text: page.model.incompleteNote }

            Heading { text: Lang.tr("За деня") }
            Repeater {
                model: page.model.totals
                RowLayout {
                    required property var modelData
                    Layout.fillWidth: true
                    Layout.leftMargin: modelData.part ? 24 : 0
                    spacing: 10
                    ActivitySwatch { visible: !modelData.part; kind: modelData.kind; manual: modelData.manual; size: 14 }
                    Label {
                        Layout.fillWidth: true
                        text: modelData.label
                        textFormat: Text.PlainText
                        elide: Text.ElideRight
                        color: modelData.part ? Theme.onSurfaceVariant : Theme.onSurface
                    }
                    Value { text: modelData.value; font.weight: modelData.part ? Font.Normal : Font.DemiBold }
                }
            }

            Repeater { // the day's infringement and compensation marks, new for each day
                model: [page.model.date]
                Loader {
                    required property string modelData
                    objectName: "dayMarks"
                    property string date: modelData
                    property string tz: page.model.tz
                    Layout.fillWidth: true
                    Component.onCompleted: {
                        if (page.marksComponent !== null)
                            sourceComponent = page.marksComponent
                        else if (page.model.marksSource.toString() !== "")
                            setSource(page.model.marksSource, { date: date, tz: tz })
                    }
                }
            }

            Heading { text: Lang.tr("Дневник") }
            Repeater {
                model: page.model.log
                AbstractButton {
                    id: logRow
                    required property var modelData
                    objectName: "log_" + modelData.index
                    Layout.fillWidth: true
                    implicitHeight: Math.max(40, logLine.implicitHeight + 12)
                    onClicked: page.openDetails(modelData.index)
                    background: Rectangle {
                        color: Theme.onSurface
                        opacity: logRow.pressed ? 0.12 : logRow.hovered ? 0.06 : 0
                    }
                    contentItem: RowLayout {
                        id: logLine
                        spacing: 10
                        ActivitySwatch { kind: logRow.modelData.kind; manual: logRow.modelData.manual; size: 14 }
                        Value { Layout.preferredWidth: 104; text: logRow.modelData.span }
                        Icon { name: logRow.modelData.icon; size: 16; color: Theme.onSurfaceVariant }
                        Column {
                            Layout.fillWidth: true
                            Label { width: parent.width; text: logRow.modelData.label; textFormat: Text.PlainText; elide: Text.ElideRight; color: Theme.onSurface }
                            Label {
                                width: parent.width
                                visible: text !== ""
                                text: logRow.modelData.vehicle
                                textFormat: Text.PlainText
                                elide: Text.ElideRight
                                font.pixelSize: 12
                                color: Theme.onSurfaceVariant
                            }
                        }
                        Value { text: logRow.modelData.value }
                    }
                }
            }

            Heading { objectName: "kmHeading"; visible: page.model.hasKm; text: Lang.tr("Километри") }
            RowLayout {
                visible: page.model.hasKm
                Layout.fillWidth: true
                Label { textFormat: Text.PlainText; Layout.fillWidth: true; text: page.model.kmTitle; color: Theme.onSurface }
                Value { text: page.model.kmValue; font.weight: Font.DemiBold }
            }
            Repeater {
                model: page.model.vehicles
                RowLayout {
                    required property var modelData
                    Layout.fillWidth: true
                    spacing: 8
                    Icon { name: "local_shipping"; size: 20; color: Theme.onSurfaceVariant }
                    Label { Layout.fillWidth: true; text: modelData.name; textFormat: Text.PlainText; elide: Text.ElideRight; color: Theme.onSurface }
                    Value { text: modelData.value }
                }
            }
            Small { objectName: "utcNote"; text: page.model.utcNote }

            Heading { visible: page.model.places.length > 0; text: Lang.tr("Работен ден") }
            Repeater {
                model: page.model.places
                TwoLines {
                    required property var modelData
                    icon: "outlined_flag"
                    iconColor: Theme.tertiary
                    title: modelData.title
                    subtitle: modelData.subtitle
                }
            }

            Heading { visible: page.model.incidents.length > 0; text: Lang.tr("Събития и неизправности") }
            Repeater {
                model: page.model.incidents
                TwoLines {
                    required property var modelData
                    icon: modelData.fault ? "build_circle" : "warning"
                    title: modelData.title
                    subtitle: modelData.subtitle
                }
            }
            Small { Layout.topMargin: 12; objectName: "sourcesLine"; text: page.model.sourcesLine }
        }
    }

    BottomSheet {
        id: details
        objectName: "detailsSheet"
        property var info: ({})
        onFinished: page.model.select(-1)
        Column {
            width: details.width
            padding: 16
            topPadding: 0
            spacing: 8
            Row {
                spacing: 10
                ActivitySwatch { kind: details.info.kind || ""; manual: !!details.info.manual; size: 22; anchors.verticalCenter: parent.verticalCenter }
                Label {
                    objectName: "detailsTitle"
                    text: details.info.label || ""
                    textFormat: Text.PlainText
                    font.pixelSize: Theme.titleLarge
                    color: Theme.onSurface
                }
            }
            Repeater {
                model: details.info.rows || []
                Row {
                    required property var modelData
                    spacing: 8
                    Label { textFormat: Text.PlainText; width: 150; text: modelData.name; color: Theme.onSurfaceVariant; wrapMode: Text.Wrap }
                    Label {
                        objectName: "detail_" + modelData.name
                        width: details.width - 32 - 158
                        text: modelData.value
                        textFormat: Text.PlainText
                        wrapMode: Text.Wrap
                        font.weight: Font.DemiBold
                        color: Theme.onSurface
                    }
                }
            }
        }
    }
}
