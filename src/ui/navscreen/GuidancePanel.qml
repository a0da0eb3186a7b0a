import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Corvane
import Corvane.Bans

// The guidance panel: the next maneuver, the trip figures, the next stop, traffic and the route's
// notices, the ban banner, the destination and the tachograph block, then the arrival, task and
// icon buttons. Wide (a side column) the upper part scrolls and the buttons stay at the bottom;
// otherwise it is one column as tall as its content, scrolling only beyond `maxHeight`.
Rectangle {
    id: panel
    property var model // NavigationScreenModel
    property real maxHeight: 100000
    readonly property var g: model.guidance
    readonly property bool wide: model.layout.wide
    readonly property int side: wide ? 8 : 10

    implicitHeight: Math.min(maxHeight, column.implicitHeight + 20)
    color: Theme.surface

    component PanelIconButton: ToolButton {
        id: button
        property string iconName
        property color iconColor: Theme.onSurface
        property string tip
        property bool held: false
        Layout.fillWidth: true
        implicitHeight: 48
        hoverEnabled: true
        ToolTip.visible: hovered || held
        ToolTip.text: tip
        onPressAndHold: held = true
        onReleased: held = false
        onCanceled: held = false
        contentItem: Item {
            Icon { anchors.centerIn: parent; name: button.iconName; size: 30; color: button.iconColor }
        }
    }
    component Strip: Rectangle {
        id: strip
        property color tint
        property string icon
        property color iconColor
        property string text
        Layout.fillWidth: true
        implicitHeight: stripRow.implicitHeight + 12
        radius: 8
        color: Qt.rgba(tint.r, tint.g, tint.b, tint.a)
        RowLayout {
            id: stripRow
            anchors.fill: parent
            anchors.margins: 6
            Icon { name: strip.icon; size: 18; color: strip.iconColor }
            Text {
                Layout.fillWidth: true
                text: strip.text
                color: Theme.onSurface
                font.family: Theme.fontFamily
                font.pixelSize: 13
                wrapMode: Text.WordWrap
                textFormat: Text.PlainText
            }
        }
    }

    // One of the trip figures: its icon, the value (with the day of the arrival, when another) and the caption.
    component TripFigure: ColumnLayout {
        id: figure
        property string icon
        property string value
        property string day
        property string caption
        Layout.fillWidth: true
        Layout.preferredWidth: 1
        spacing: 0
        Icon { name: figure.icon; size: 19; color: Theme.onSurfaceVariant }
        Text {
            Layout.fillWidth: true
            text: figure.day !== ""
                  ? escaped(figure.value) + " <font color=\"#FFB300\" size=\"3\"><b>" + escaped(figure.day) + "</b></font>"
                  : figure.value
            color: Theme.onSurface
            font.family: Theme.fontFamily
            font.pixelSize: 22
            font.bold: true
            fontSizeMode: Text.HorizontalFit
            minimumPixelSize: 10
            textFormat: figure.day !== "" ? Text.StyledText : Text.PlainText
            function escaped(t) { return t.replace(/&/g, "&amp;").replace(/</g, "&lt;").replace(/>/g, "&gt;") }
        }
        Text {
            Layout.fillWidth: true
            text: figure.caption
            color: Theme.onSurfaceVariant
            font.family: Theme.fontFamily
            font.pixelSize: 12
            font.letterSpacing: 0.8
            elide: Text.ElideRight
            maximumLineCount: 1
            textFormat: Text.PlainText
        }
    }

    // Items 10 to 12: the arrival button, the task bar and the icon row.
    Component {
        id: footerItems
        ColumnLayout {
            spacing: 6
            Button {
                id: arrivedButton
                objectName: "arrived"
                visible: panel.g.arrived
                Layout.fillWidth: true
                implicitHeight: 46
                onClicked: panel.model.arrive()
                background: Rectangle { color: arrivedButton.down ? "#1B5E20" : "#2E7D32" }
                contentItem: RowLayout {
                    spacing: 8
                    Item { Layout.fillWidth: true }
                    Icon { name: "flag"; size: 22; color: "white" }
                    Text {
                        text: Lang.tr("ПРИСТИГНАХ")
                        color: "white"
                        font.family: Theme.fontFamily
                        font.pixelSize: 15
                        font.bold: true
                        textFormat: Text.PlainText
                    }
                    Item { Layout.fillWidth: true }
                }
            }
            Button {
                id: openTaskButton
                objectName: "navTask"
                visible: panel.g.openTaskShown
                Layout.fillWidth: true
                implicitHeight: 44
                onClicked: panel.model.openTask()
                background: Rectangle { radius: 8; color: Theme.primary; opacity: openTaskButton.down ? 0.85 : 1 }
                contentItem: RowLayout {
                    spacing: 6
                    Item { Layout.fillWidth: true }
                    Text {
                        text: Lang.tr("ОТВОРИ ЗАДАЧАТА")
                        color: Theme.onPrimary
                        font.family: Theme.fontFamily
                        font.pixelSize: 14
                        font.weight: Font.ExtraBold
                        font.letterSpacing: 0.5
                        textFormat: Text.PlainText
                    }
                    Icon { name: "arrow_forward"; size: 20; color: Theme.onPrimary }
                    Item { Layout.fillWidth: true }
                }
            }
            RowLayout {
                objectName: "panelIcons"
                Layout.fillWidth: true
                spacing: 0
                PanelIconButton {
                    objectName: "panelMenu"
                    visible: panel.g.menuShown
                    iconName: "menu"
                    tip: Lang.tr("Меню")
                    onClicked: panel.model.button("menu")
                }
                PanelIconButton {
                    objectName: "recalculate"
                    iconName: "refresh"
                    tip: Lang.tr("Преизчисли")
                    onClicked: panel.model.recalculate()
                }
                PanelIconButton {
                    objectName: "navEnd"
                    iconName: "close"
                    iconColor: Theme.error // the scheme's red, readable on the panel
                    tip: Lang.tr("Край на навигацията")
                    onClicked: panel.model.end()
                }
            }
        }
    }

    Flickable {
        id: scroller
        objectName: "panelScroll"
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top
        anchors.bottom: panel.wide ? fixedFooter.top : parent.bottom
        contentHeight: column.implicitHeight + 20
        boundsBehavior: Flickable.StopAtBounds
        clip: true
        ScrollBar.vertical: ScrollBar { policy: scroller.contentHeight > scroller.height ? ScrollBar.AsNeeded : ScrollBar.AlwaysOff }

        ColumnLayout {
            id: column
            x: panel.side
            y: 10
            width: scroller.width - 2 * panel.side
            spacing: 8
            ColumnLayout {
                id: upper
                Layout.fillWidth: true
                spacing: 8
                RowLayout { // 1. the next maneuver
                    objectName: "maneuverRow"
                    Layout.fillWidth: true
                    spacing: 10
                    Rectangle {
                        width: 58
                        height: 58
                        radius: 12
                        color: "black"
                        Icon { anchors.centerIn: parent; name: panel.g.icon; size: 40; color: "white" }
                    }
                    ColumnLayout {
                        Layout.fillWidth: true
                        spacing: 2
                        Text {
                            objectName: "maneuverDistance"
                            visible: text !== ""
                            text: panel.g.distance
                            color: Theme.onSurface
                            font.family: Theme.fontFamily
                            font.pixelSize: 28
                            font.bold: true
                            textFormat: Text.PlainText
                        }
                        Text {
                            objectName: "instruction"
                            Layout.fillWidth: true
                            text: panel.g.instruction
                            color: Theme.onSurface
                            font.family: Theme.fontFamily
                            font.pixelSize: 15
                            wrapMode: Text.WordWrap
                            maximumLineCount: panel.wide ? 3 : 2
                            elide: Text.ElideRight
                            textFormat: Text.PlainText
                        }
                    }
                    BusyIndicator { visible: panel.g.busy; running: panel.g.busy; implicitWidth: 16; implicitHeight: 16 }
                }
                Rectangle { Layout.fillWidth: true; height: 1; color: Theme.outlineVariant } // 2.
                GridLayout { // 3. trip figures
                    objectName: "tripFigures"
                    Layout.fillWidth: true
                    columns: panel.wide ? 2 : 3
                    columnSpacing: 6
                    rowSpacing: 6
                    // Three items of their own, not a repeater over a list made anew with every
                    // figure's change: the items and their nodes stay while the figures count down.
                    TripFigure { icon: "hourglass_bottom"; value: panel.g.remainingTime; caption: Lang.tr("ДО КРАЯ") }
                    TripFigure { icon: "schedule"; value: panel.g.arrival; day: panel.g.arrivalDay; caption: Lang.tr("ПРИСТИГАНЕ") }
                    TripFigure { icon: "route"; value: panel.g.remainingDistance; caption: Lang.tr("ОСТАВАТ") }
                }
                Rectangle { // 4. the next via point
                    objectName: "nextStop"
                    visible: panel.g.nextStopName !== ""
                    Layout.fillWidth: true
                    implicitHeight: nextStopRow.implicitHeight + 16
                    radius: 10
                    color: "#33EF6C00"
                    border.color: "#AAEF6C00"
                    RowLayout {
                        id: nextStopRow
                        anchors.fill: parent
                        anchors.margins: 8
                        spacing: 8
                        Icon { name: "place"; size: 22; color: "#EF6C00" }
                        ColumnLayout {
                            Layout.fillWidth: true
                            spacing: 1
                            Text {
                                Layout.fillWidth: true
                                text: panel.g.nextStopName
                                color: Theme.onSurface
                                font.family: Theme.fontFamily
                                font.pixelSize: 14
                                font.bold: true
                                elide: Text.ElideRight
                                maximumLineCount: 1
                                textFormat: Text.PlainText
                            }
                            Text {
                                Layout.fillWidth: true
                                text: panel.g.nextStopDetails
                                color: Theme.onSurface
                                font.family: Theme.fontFamily
                                font.pixelSize: 13
                                font.weight: Font.ExtraBold
                                elide: Text.ElideRight
                                maximumLineCount: 1
                                textFormat: Text.PlainText
                            }
                        }
                    }
                }
                Strip { // 5.
                    objectName: "trafficNote"
                    visible: panel.g.trafficNote !== ""
                    tint: Qt.rgba(0.94, 0.42, 0, 0.2)
                    icon: "traffic"
                    iconColor: "#EF6C00"
                    text: panel.g.trafficNote
                }
                Repeater { // 6.
                    model: panel.g.notices
                    Strip {
                        objectName: "notice"
                        tint: Qt.rgba(0.83, 0.18, 0.18, 0.15)
                        icon: "warning"
                        iconColor: "#D32F2F"
                        text: modelData
                    }
                }
                RouteBansBanner { // 7.
                    objectName: "panelBans"
                    Layout.fillWidth: true
                    compact: true
                    route: panel.g.bansRoute
                    along: panel.g.bansAlong
                    hidden: panel.g.bansHidden
                }
                Text { // 8.
                    objectName: "destination"
                    visible: text !== ""
                    Layout.fillWidth: true
                    text: panel.g.destination
                    color: Theme.onSurface
                    font.family: Theme.fontFamily
                    font.pixelSize: 14
                    font.weight: Font.DemiBold
                    wrapMode: Text.WordWrap
                    maximumLineCount: 2
                    elide: Text.ElideRight
                    textFormat: Text.PlainText
                }
                TachoBlock { // 9.
                    objectName: "tachoBlock"
                    Layout.fillWidth: true
                    model: panel.model.tacho
                    wide: panel.wide
                }
            }
            Loader {
                id: footer
                Layout.fillWidth: true
                active: !panel.wide
                sourceComponent: footerItems
            }
        }
    }

    ColumnLayout {
        id: fixedFooter
        visible: panel.wide
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        anchors.leftMargin: panel.side
        anchors.rightMargin: panel.side
        anchors.bottomMargin: 6
        height: panel.wide ? implicitHeight : 0
        spacing: 6
        Rectangle { Layout.fillWidth: true; height: 1; color: Theme.outlineVariant }
        Loader {
            Layout.fillWidth: true
            active: panel.wide
            sourceComponent: footerItems
        }
    }
}
