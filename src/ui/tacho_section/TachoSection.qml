import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Corvane
import Corvane.Dashboard
import Corvane.TachoSection

// The tachograph tab: a two-segment switch between the live dashboard and the driver-card page in
// its top bar, a menu to change the tachograph, and both pages alive under it with only the chosen
// one shown. The card page is made on its first visit and then kept.
Page {
    id: section
    objectName: "tachoSection"
    property QtObject service: null
    property QtObject session: null
    signal showMap()
    // The driver-card page, once it exists; the card hub takes this place.
    property Component cardPage: cardPlaceholder
    readonly property alias model: sectionModel
    readonly property bool wide: width >= 400
    readonly property bool isShort: height < 500

    TachoSectionModel { id: sectionModel; service: section.service }

    header: ToolBar {
        objectName: "tachoBar"
        background: Rectangle { color: Theme.surface } // as every page's bar: the segments are drawn for it
        height: section.isShort ? 48 : 64
        RowLayout {
            anchors.fill: parent
            anchors.leftMargin: 12
            anchors.rightMargin: 4
            spacing: 12
            SegmentedButton {
                objectName: "tachoSegments"
                Layout.fillWidth: true
                showCheck: false
                value: sectionModel.tab
                options: [
                    {value: 0, label: Lang.tr("На живо"), icon: section.wide ? "speed" : ""},
                    {value: 1, label: Lang.tr("Карта на водача"), icon: section.wide ? "badge" : ""}
                ]
                onActivated: (value) => sectionModel.show(value)
            }
            ToolButton {
                objectName: "tachoMenuButton"
                contentItem: Icon { name: "more_vert"; color: Theme.onSurface }
                onClicked: tachoMenu.open()
                Menu {
                    id: tachoMenu
                    readonly property PopupFocus focusReturn: PopupFocus { popup: tachoMenu }
                    y: parent.height
                    MenuItem {
                        objectName: "tachoMenuForget"
                        height: 48
                        text: Lang.tr("Смени тахограф")
                        onTriggered: sectionModel.changeTachograph()
                    }
                }
            }
        }
    }

    StackLayout {
        anchors.fill: parent
        currentIndex: sectionModel.tab
        Dashboard {
            objectName: "tachoLive"
            service: section.service
            session: section.session
            onShowMap: section.showMap()
        }
        Loader {
            objectName: "tachoCardPage"
            active: sectionModel.cardVisited
            sourceComponent: section.cardPage
        }
    }

    Component {
        id: cardPlaceholder
        Item {
            objectName: "cardHubPlaceholder"
            Column {
                anchors.centerIn: parent
                spacing: 12
                Icon { anchors.horizontalCenter: parent.horizontalCenter; name: "badge"; size: 48; color: Theme.onSurfaceVariant }
                Text {
                    text: Lang.tr("Карта на водача")
                    textFormat: Text.PlainText
                    font.pixelSize: Theme.titleLarge
                    color: Theme.onSurfaceVariant
                }
            }
        }
    }
}
