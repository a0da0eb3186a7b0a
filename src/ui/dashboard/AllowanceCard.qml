import QtQuick
import QtQuick.Layouts
import Corvane
import Corvane.Dashboard

// The "tens and nines" card: the ten-hour days and the reduced rests left as coins; where the app
// counts them itself, the coins open the day editor.
DashCard {
    id: allowance
    objectName: "allowanceCard"
    property var card: ({})
    property QtObject vm: null
    icon: card.icon || ""
    title: card.title || ""
    rules: function() { Rules.show(allowance.vm && allowance.vm.page ? allowance.vm.page : allowance, allowance.card.title, allowance.card.rules) }

    Repeater {
        model: [allowance.card.tens, allowance.card.nines]
        TokenRow {
            required property var modelData
            required property int index
            objectName: index === 0 ? "tensRow" : "ninesRow"
            Layout.fillWidth: true
            Layout.topMargin: index === 0 ? 0 : 8
            title: modelData.title
            coin: modelData.coin
            count: modelData.count
            coinsLeft: modelData.left
            used: modelData.used
            pill: modelData.pill
            pillColor: modelData.pillColor || null
            edit: modelData.editable ? function() { allowance.vm.openDayEditor(allowance, index === 0) } : null
        }
    }
}
