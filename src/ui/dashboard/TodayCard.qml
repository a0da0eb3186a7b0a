import QtQuick
import QtQuick.Layouts
import Corvane
import Corvane.Dashboard

// The "today" card: driving left, the limit bar, the work bars and when the daily rest must begin.
DashCard {
    id: today
    objectName: "todayCard"
    property var card: ({})
    property QtObject vm: null
    icon: card.icon || ""
    title: card.title || ""
    rules: function() { Rules.show(today.vm && today.vm.page ? today.vm.page : today, today.card.title, today.card.rules) }

    BigFigure {
        objectName: "todayFigure"
        Layout.fillWidth: true
        value: today.card.figure.value
        caption: today.card.figure.caption
        color: today.card.figure.color || null
        side: today.card.figure.side
    }
    LimitBar {
        objectName: "todayBar"
        Layout.fillWidth: true
        value: today.card.driven
        limit: today.card.scale
        marks: today.card.marks
        labels: today.card.markLabels
    }
    // The work bars start under each other, after the longer label.
    readonly property real barLabelWidth: Math.max(74, todayWork.visible ? todayWork.labelNeed : 0,
                                                   todayNoBreak.visible ? todayNoBreak.labelNeed : 0)
    SlimBar {
        id: todayWork
        objectName: "todayWork"
        visible: !!today.card.work
        labelWidth: today.barLabelWidth
        Layout.fillWidth: true
        icon: today.card.work ? today.card.work.icon : ""
        label: today.card.work ? today.card.work.label : ""
        value: today.card.work ? today.card.work.value : 0
        limit: today.card.work ? today.card.work.limit : 0
    }
    SlimBar {
        id: todayNoBreak
        objectName: "todayNoBreak"
        visible: !!today.card.noBreak
        labelWidth: today.barLabelWidth
        Layout.fillWidth: true
        icon: today.card.noBreak ? today.card.noBreak.icon : ""
        label: today.card.noBreak ? today.card.noBreak.label : ""
        value: today.card.noBreak ? today.card.noBreak.value : 0
        limit: today.card.noBreak ? today.card.noBreak.limit : 0
    }
    IconLine {
        objectName: "todayRest"
        visible: today.card.restLine !== ""
        Layout.fillWidth: true
        icon: "hotel"
        text: today.card.restLine
    }
}
