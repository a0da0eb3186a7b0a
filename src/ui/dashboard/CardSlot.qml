import QtQuick
import Corvane.Dashboard

// One dashboard card of any kind, made with its rows; the time cards dim while the times are
// stale (all but their information buttons). A change of the rows makes a new slot (the card
// lists are new lists on every change).
Loader {
    id: slot
    property var cardData: ({})
    property QtObject vm: null
    signal showMap()
    Binding {
        target: slot.item
        when: slot.item !== null
        property: "dimmed"
        value: slot.cardData.kind !== "truck" && !!slot.vm && slot.vm.stale
    }

    Component.onCompleted: {
        const file = ({today: "TodayCard.qml", allowance: "AllowanceCard.qml", week: "WeekCard.qml",
                       weeklyRest: "WeeklyRestCard.qml", truck: "TruckCard.qml"})[cardData.kind]
        if (file)
            setSource(Qt.resolvedUrl(file), {card: cardData, vm: vm})
    }
    onLoaded: if (cardData.kind === "truck") item.showMap.connect(slot.showMap)
}
