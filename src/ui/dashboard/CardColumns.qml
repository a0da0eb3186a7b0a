import QtQuick
import QtQuick.Layouts
import Corvane.Dashboard

// Cards in two columns of equal width, 12 px apart, both top-aligned: the cards at even places
// left, at odd places right.
RowLayout {
    id: columns
    property var cards: []
    property QtObject vm: null
    signal showMap()
    readonly property var split: vm ? vm.columns(cards) : [[], []]
    spacing: 12
    CardColumn {
        objectName: "cardsLeft"
        Layout.fillWidth: true
        Layout.preferredWidth: 1
        Layout.alignment: Qt.AlignTop
        cards: columns.split[0]
        vm: columns.vm
        onShowMap: columns.showMap()
    }
    CardColumn {
        objectName: "cardsRight"
        Layout.fillWidth: true
        Layout.preferredWidth: 1
        Layout.alignment: Qt.AlignTop
        cards: columns.split[1]
        vm: columns.vm
        onShowMap: columns.showMap()
    }
}
