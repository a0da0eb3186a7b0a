import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Corvane
import Corvane.Parking

// The parking parts on one page; the sheets open over the "home" item.
ApplicationWindow {
    id: window
    width: 900
    height: 1000
    visible: true
    title: "Corvane parking gallery"
    color: Theme.surface

    Material.theme: Theme.dark ? Material.Dark : Material.Light
    Material.accent: Theme.primary
    Material.background: Theme.surface
    Material.foreground: Theme.onSurface
    font.family: Theme.fontFamily

    component Caption: Text {
        color: Theme.onSurfaceVariant
        font.family: Theme.fontFamily
        font.pixelSize: 12
    }
    component Card: Rectangle {
        default property alias body: inner.data
        width: 420
        height: inner.childrenRect.height + 24
        radius: 16
        color: Theme.surfaceContainerLow
        border.color: Theme.outlineVariant
        Column { id: inner; x: 12; y: 12; width: parent.width - 24; spacing: 8 }
    }

    Item {
        objectName: "home"
        anchors.fill: parent
        Flow {
            anchors.fill: parent
            anchors.margins: 16
            spacing: 16
            Card {
                Caption { text: "OccupancyDot: free · almost full · full (size 24)" }
                Row {
                    spacing: 16
                    OccupancyDot { stopId: "free"; size: 24 }
                    OccupancyDot { stopId: "almost"; size: 24 }
                    OccupancyDot { stopId: "full"; size: 24 }
                }
                Caption { text: "AmenityIcons compact" }
                AmenityIcons { width: parent.width; compact: true; amenities: ["wifi", "toilets", "shower", "fuel", "cctv", "guarded", "fenced", "lighting"] }
                Caption { text: "AmenityIcons chips" }
                AmenityIcons { width: parent.width; amenities: ["wifi", "toilets", "shower", "restaurant", "laundry"] }
            }
            Card {
                Caption { text: "ParkingDetails: full" }
                ParkingDetails { width: parent.width; height: implicitHeight; stopId: "full" }
            }
            Card {
                Caption { text: "ParkingDetails: pending" }
                ParkingDetails { width: parent.width; height: implicitHeight; stopId: "almost" }
            }
            Card {
                Caption { text: "ParkingDetails: no data" }
                ParkingDetails { width: parent.width; height: implicitHeight; stopId: "bare" }
            }
            Card {
                Caption { text: "ParkingFacts compact (screen under 500 px)" }
                ParkingDetailsModel { id: compactDetails; stopId: "full"; screenHeight: 400 }
                ParkingFacts { width: parent.width; details: compactDetails }
            }
        }
    }
}
