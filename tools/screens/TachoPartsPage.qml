import QtQuick
import QtQuick.Controls
import Corvane
import Corvane.Tacho

// The tachograph chooser as a card embeds it, or a Bluetooth issue card, on a page of their own.
Page {
    id: page
    objectName: "tachoPartsPage"
    property QtObject service: null
    property string part: "chooser"
    background: Rectangle { color: Theme.surface }

    Rectangle {
        x: 16
        y: 16
        width: Math.min(page.width - 32, 560)
        height: page.part === "chooser" ? Math.min(page.height - 32, 520) : card.height
        radius: 16
        color: Theme.surfaceContainer
        TachoChooser {
            objectName: "shownChooser"
            visible: page.part === "chooser"
            anchors.fill: parent
            anchors.margins: 8
            service: page.service
        }
        BleIssueCard {
            id: card
            objectName: "shownIssue"
            visible: page.part === "issue"
            width: parent.width
            service: page.service
        }
    }
}
