import QtQuick
import Corvane
import Corvane.Map

// The base map of a map screen, placed as a child of a MapView: the own vector map or the chosen
// raster style, by day or by night, muted while navigating, on a dark ground. It holds its layer
// and makes a fresh one whenever the layer's identity changes.
Item {
    id: root
    // The session to follow; null: the app's session.
    property QtObject session: null
    property bool navigation: false
    readonly property bool night: tiles.night
    readonly property alias model: tiles

    MapTilesModel {
        id: tiles
        session: root.session
        navigation: root.navigation
    }
    Repeater {
        model: tiles.rasterKey === "" ? [] : [tiles.rasterKey]
        MapTileLayer {
            id: raster
            Component.onCompleted: tiles.setUpRaster(raster)
        }
    }
    Repeater {
        model: tiles.vectorKey === "" ? [] : [tiles.vectorKey]
        MapVectorLayer {
            id: vector
            Component.onCompleted: tiles.setUpVector(vector)
        }
    }
    Component.onCompleted: tiles.place(root)
}
