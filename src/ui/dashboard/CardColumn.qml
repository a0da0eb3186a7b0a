import QtQuick
import QtQuick.Layouts
import Corvane.Dashboard

// Cards one under another, 12 px apart.
ColumnLayout {
    id: column
    property var cards: []
    property QtObject vm: null
    signal showMap()
    spacing: 12
    Repeater {
        model: column.cards
        CardSlot {
            required property var modelData
            Layout.fillWidth: true
            cardData: modelData
            vm: column.vm
            onShowMap: column.showMap()
        }
    }
}
