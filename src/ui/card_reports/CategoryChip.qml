import QtQuick
import Corvane
import Corvane.CardReports

// A severity chip: {text, color, textColor} from the view-model; rounded and tight around its text.
Rectangle {
    id: chip
    property var chip: ({})
    implicitWidth: label.implicitWidth + 16
    implicitHeight: label.implicitHeight + 4
    radius: 10
    color: chip.chip.color || "#78909C"
    Text {
        id: label
        anchors.centerIn: parent
        text: chip.chip.text || ""
        textFormat: Text.PlainText
        color: chip.chip.textColor || "white"
        font.family: Theme.fontFamily
        font.pixelSize: 12
        font.weight: Font.DemiBold
    }
}
