import QtQuick
import Corvane
import Corvane.CardReports

// The mark of one kind of calendar event: a small square for a reduced rest, a check in a circle
// for a payment, a flag for a deadline (red for a missed one or an unknown kind).
Item {
    id: mark
    property string kind
    property real size: 12
    readonly property color tint: Tones.color(CompMarks.tone(kind))
    implicitWidth: size
    implicitHeight: size
    Rectangle {
        visible: mark.kind === "reduced"
        x: 1.5
        y: 1.5
        width: mark.size - 3
        height: mark.size - 3
        radius: 2
        color: mark.tint
    }
    Icon {
        visible: mark.kind !== "reduced"
        anchors.centerIn: parent
        name: mark.kind === "paid" || mark.kind === "paid_late" ? "check_circle" : "flag"
        size: mark.size
        color: mark.tint
    }
}
