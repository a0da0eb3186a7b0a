import QtQuick
import QtQuick.Layouts
import Corvane
import Corvane.Dashboard
import Corvane.Tacho

// The top of the live dashboard: the driver switch (with a crew), the notices, each 12 px apart,
// and the hero, dimmed while the times are stale.
ColumnLayout {
    id: dashTop
    property QtObject vm: null
    property QtObject service: null
    property bool sideBySide: false
    property real heroSize: 250
    spacing: 12

    DriverSwitchRow { Layout.fillWidth: true; vm: dashTop.vm; visible: !!dashTop.vm && dashTop.vm.showSwitch }
    Repeater {
        model: dashTop.vm ? dashTop.vm.notices : null
        delegate: Loader {
            id: row
            required property string kind
            required property string icon
            required property color color
            required property string text
            required property string action
            Layout.fillWidth: true
            sourceComponent: ({bleIssue: bleRow, notConnected: linkRow, trouble: troubleRow, stale: plainRow,
                               noCard: noCardRow})[kind]
        }
    }
    Hero {
        objectName: "dashHero"
        Layout.fillWidth: true
        service: dashTop.service
        wide: dashTop.sideBySide
        ringSize: dashTop.heroSize
        opacity: dashTop.vm && dashTop.vm.stale ? 0.45 : 1
    }

    Component { id: bleRow; BleIssueCard { objectName: "noticeBle"; service: dashTop.service } }
    Component {
        id: linkRow
        Notice {
            objectName: "noticeLink"
            icon: parent.icon; color: parent.color; text: parent.text; action: parent.action
            tap: function() { dashTop.vm.openGuide() }
        }
    }
    Component {
        id: troubleRow
        TachoTrouble { objectName: "noticeTrouble"; message: parent.text; onRetry: function() { dashTop.vm.retry() } }
    }
    Component {
        id: plainRow
        Notice { objectName: "noticeStale"; icon: parent.icon; color: parent.color; text: parent.text }
    }
    Component {
        id: noCardRow
        Notice {
            id: noCard
            objectName: "noticeNoCard"
            icon: parent.icon; color: parent.color; text: parent.text
            tap: function() {
                Rules.show(dashTop.vm.page ? dashTop.vm.page : noCard, Lang.tr("Няма карта на водача"),
                           [Lang.tr("Картата на водача не е в тахографа (напр. при 45-часова почивка). Времената на водача няма как да се четат; GPS и камионът се виждат. При поставяне на картата почивката се въвежда ръчно в тахографа.")])
            }
        }
    }
}
