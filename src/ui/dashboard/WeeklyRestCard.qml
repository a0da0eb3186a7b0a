import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Corvane
import Corvane.Dashboard

// The "weekly rest" card: the latest start or the rest in progress, the day strip, the
// compensations owed and the choice of kind for the long rests.
DashCard {
    id: restCard
    objectName: "weeklyRestCard"
    property var card: ({})
    property QtObject vm: null
    icon: card.icon || ""
    title: card.title || ""
    rules: function() { Rules.show(restCard.vm && restCard.vm.page ? restCard.vm.page : restCard, restCard.card.title, restCard.card.rules) }

    BigFigure {
        objectName: "weeklyFigure"
        Layout.fillWidth: true
        value: restCard.card.figure.value
        caption: restCard.card.figure.caption
        color: restCard.card.figure.color || null
        pill: restCard.card.figure.pill
        pillColor: restCard.card.figure.pillColor || null
    }
    IconLine {
        objectName: "weeklyResting"
        visible: restCard.card.restingLine !== ""
        Layout.fillWidth: true
        icon: "hotel"
        color: "#42A5F5"
        text: restCard.card.restingLine
    }
    DayStrip {
        objectName: "weeklyDays"
        visible: !!restCard.card.deadline
        Layout.fillWidth: true
        deadline: restCard.card.deadline ? restCard.card.deadline : new Date(0)
    }
    IconLine {
        objectName: "noCompensations"
        visible: restCard.card.compensations.length === 0
        Layout.fillWidth: true
        icon: "check_circle"
        color: "#66BB6A"
        text: Lang.tr("Без компенсации")
    }
    Flow {
        visible: restCard.card.compensations.length > 0
        Layout.fillWidth: true
        spacing: 8
        Repeater {
            model: restCard.card.compensations
            Pill {
                required property var modelData
                objectName: "compensation"
                icon: "restore"
                text: modelData.text
                color: modelData.color || Theme.onSurface
                tooltip: modelData.tooltip
            }
        }
    }
    Text {
        objectName: "longRestHeading"
        visible: restCard.card.heading !== ""
        Layout.fillWidth: true
        Layout.topMargin: 6
        text: restCard.card.heading
        textFormat: Text.PlainText
        font.pixelSize: 13
        font.weight: Font.DemiBold
        color: Theme.onSurfaceVariant
    }
    Repeater {
        model: restCard.card.rows
        KindRow {
            required property var modelData
            objectName: "kindRow"
            Layout.fillWidth: true
            label: modelData.text
            weekly: modelData.weekly
            onPicked: (isWeekly) => { if (restCard.vm) restCard.vm.setRestKind(modelData.rest, isWeekly) }
        }
    }
}
