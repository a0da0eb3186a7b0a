import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Corvane
import Corvane.Dashboard
import Corvane.Tacho

// The live dashboard: the chooser while no tachograph is chosen, the extracting view while the
// first times are awaited, the second driver's page, or the top (driver switch, notices, hero) and
// the cards, arranged by the space the page has.
Item {
    id: dash
    objectName: "dashboard"
    property QtObject service: null
    property QtObject session: null
    signal showMap()
    readonly property alias model: dashVm
    readonly property var arrangement: dashVm.arrangement(width, height)
    readonly property var allCards: dashVm.timeCards.concat(dashVm.hasTruck ? [dashVm.truck] : [])

    DashboardViewModel { id: dashVm; service: dash.service; session: dash.session; page: dash }

    Loader {
        anchors.fill: parent
        active: dashVm.body === "chooser"
        visible: active
        sourceComponent: TachoChooser { objectName: "dashChooser"; service: dash.service; embedded: true }
    }
    Loader {
        anchors.centerIn: parent
        active: dashVm.body === "extracting"
        visible: active
        sourceComponent: Extracting { objectName: "dashExtracting"; connecting: dashVm.connecting }
    }
    Loader {
        anchors.fill: parent
        active: dashVm.body === "secondDriver"
        visible: active
        sourceComponent: SecondDriver {
            objectName: "dashSecondDriver"
            service: dash.service
            header: Component { DriverSwitchRow { vm: dashVm } }
        }
    }
    Loader {
        anchors.fill: parent
        active: dashVm.body === "cards"
        visible: active
        sourceComponent: ({shortPanes: shortPanes, widePanes: widePanes, list: oneList,
                           narrow: oneList})[dash.arrangement.kind]
    }

    component DashPane: Flickable {
        id: pane
        default property alias content: paneColumn.data
        contentWidth: width
        contentHeight: paneColumn.implicitHeight + 32
        clip: true
        boundsBehavior: Flickable.StopAtBounds
        ScrollBar.vertical: ScrollBar {}
        ColumnLayout {
            id: paneColumn
            x: 16
            y: 16
            width: pane.width - 32
            spacing: 12
        }
    }

    Component {
        id: shortPanes
        Item {
            objectName: "arrangeShort"
            DashPane {
                objectName: "leftPane"
                width: dash.arrangement.left
                height: parent.height
                DashTop {
                    Layout.fillWidth: true
                    vm: dashVm
                    service: dash.service
                    sideBySide: true
                    heroSize: dash.arrangement.heroSize
                }
            }
            DashPane {
                x: dash.arrangement.left
                width: parent.width - x
                height: parent.height
                CardColumn { Layout.fillWidth: true; cards: dash.allCards; vm: dashVm; onShowMap: dash.showMap() }
            }
        }
    }
    Component {
        id: widePanes
        Item {
            objectName: "arrangeWide"
            DashPane {
                objectName: "leftPane"
                width: dash.arrangement.left
                height: parent.height
                DashTop {
                    Layout.fillWidth: true
                    vm: dashVm
                    service: dash.service
                    sideBySide: false
                    heroSize: dash.arrangement.heroSize
                }
                CardColumn { Layout.fillWidth: true; cards: dashVm.hasTruck ? [dashVm.truck] : []; vm: dashVm; onShowMap: dash.showMap() }
            }
            DashPane {
                x: dash.arrangement.left
                width: parent.width - x
                height: parent.height
                CardColumns { Layout.fillWidth: true; cards: dashVm.timeCards; vm: dashVm }
            }
        }
    }
    Component {
        id: oneList
        DashPane {
            objectName: dash.arrangement.kind === "list" ? "arrangeList" : "arrangeNarrow"
            DashTop {
                Layout.fillWidth: true
                vm: dashVm
                service: dash.service
                sideBySide: dash.arrangement.sideBySide
                heroSize: dash.arrangement.heroSize
            }
            CardColumns {
                visible: dash.arrangement.columns === 2
                Layout.fillWidth: true
                cards: visible ? dash.allCards : []
                vm: dashVm
                onShowMap: dash.showMap()
            }
            CardColumn {
                visible: dash.arrangement.columns === 1
                Layout.fillWidth: true
                cards: visible ? dash.allCards : []
                vm: dashVm
                onShowMap: dash.showMap()
            }
        }
    }
}
