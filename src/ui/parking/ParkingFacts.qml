import QtQuick
import QtQuick.Controls
import Corvane
import Corvane.Parking

// The facts of a parking from its details model: occupancy, road, amenities, fee, capacity and
// hours, data providers, the driver's own pending report, and the button to correct them.
Column {
    id: facts
    required property var details
    signal editRequested()
    spacing: 10

    component Line: Row {
        property string icon
        property color iconColor: Theme.onSurfaceVariant
        property alias text: label.text
        property alias bold: label.font.bold
        spacing: 8
        width: facts.width
        Icon {
            visible: parent.icon !== ""
            name: parent.icon
            size: 18
            color: parent.iconColor
        }
        Text {
            id: label
            width: parent.width - (parent.icon !== "" ? 26 : 0)
            wrapMode: Text.Wrap
            font.family: Theme.fontFamily
            font.pixelSize: 14
            color: Theme.onSurface
            textFormat: Text.PlainText
        }
    }

    Row {
        visible: facts.details.occupancyShown
        spacing: 8
        Rectangle {
            width: 14
            height: 14
            radius: 7
            color: facts.details.occupancyColor
            anchors.verticalCenter: parent.verticalCenter
        }
        Text {
            objectName: "occupancyText"
            text: facts.details.occupancyText
            font.family: Theme.fontFamily
            font.pixelSize: 14
            font.bold: true
            color: Theme.onSurface
            textFormat: Text.PlainText
        }
    }
    Line {
        visible: facts.details.roadText !== ""
        icon: "route"
        text: facts.details.roadText
    }
    AmenityIcons {
        visible: facts.details.amenities.length > 0
        width: facts.width
        amenities: facts.details.amenities
        compact: facts.details.compact
    }
    Line {
        objectName: "factsLine"
        visible: facts.details.factsLine !== ""
        icon: facts.details.factsIcon
        text: facts.details.factsLine
    }
    Line {
        visible: facts.details.noDataShown
        text: Lang.tr("Още няма данни за удобствата.")
    }
    Line {
        visible: facts.details.dataByText !== ""
        text: facts.details.dataByText
    }
    Line {
        visible: facts.details.pending
        icon: "hourglass_top"
        iconColor: Theme.orange
        text: Lang.tr("Каквото ти каза – вижда се от всички, щом друг шофьор потвърди.")
    }
    BusyButton {
        objectName: "editParking"
        visible: facts.details.canEdit
        variant: "text"
        iconName: "edit"
        text: facts.details.editText
        onClicked: facts.editRequested()
    }
}
