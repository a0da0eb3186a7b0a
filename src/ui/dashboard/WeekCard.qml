import QtQuick
import QtQuick.Layouts
import Corvane
import Corvane.Dashboard

// The "week" card: the week's and the two weeks' driving as donuts, and the week's work.
DashCard {
    id: week
    objectName: "weekCard"
    property var card: ({})
    property QtObject vm: null
    icon: card.icon || ""
    title: card.title || ""
    rules: function() { Rules.show(week.vm && week.vm.page ? week.vm.page : week, week.card.title, week.card.rules) }

    Row {
        Layout.fillWidth: true
        spacing: 8
        Repeater {
            model: [week.card.week, week.card.twoWeeks]
            Donut {
                required property var modelData
                objectName: "weekDonut"
                width: (parent.width - 8) / 2
                used: modelData.used
                limit: modelData.limit
                minutesLeft: modelData.left
                title: modelData.title
                suffix: modelData.suffix
            }
        }
    }
    SlimBar {
        objectName: "weekWork"
        visible: !!week.card.work
        Layout.fillWidth: true
        Layout.topMargin: 6
        icon: week.card.work ? week.card.work.icon : ""
        label: week.card.work ? week.card.work.label : ""
        value: week.card.work ? week.card.work.value : 0
        limit: week.card.work ? week.card.work.limit : 0
    }
}
