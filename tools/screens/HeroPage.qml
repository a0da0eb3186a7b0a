import QtQuick
import QtQuick.Controls
import Corvane
import Corvane.Dashboard

// The remaining-time hero alone, laid out as the dashboard lays it out for the window's width.
Page {
    id: page
    objectName: "heroPage"
    property QtObject service: null
    background: Rectangle { color: Theme.surface }

    Flickable {
        anchors.fill: parent
        contentHeight: hero.height + 32
        Hero {
            id: hero
            x: 16
            y: 16
            width: Math.min(page.width - 32, 720)
            service: page.service
            wide: page.width >= 600
            ringSize: page.width >= 600 ? 270 : Math.min(page.width - 130, 250)
        }
    }
}
