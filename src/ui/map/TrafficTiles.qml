import QtQuick
import Corvane
import Corvane.Map

// The traffic overlay along the route, placed as a child of a MapView above the base map. Tiles
// off the route lines are never fetched.
Item {
    id: root
    // The session to follow; null: the app's session.
    property QtObject session: null
    // Polylines: lists of {lat, lng} or [lat, lng].
    property var routes: []
    readonly property alias model: traffic

    TrafficTilesModel {
        id: traffic
        session: root.session
        routes: root.routes
    }
    Repeater {
        model: traffic.shown ? ["traffic"] : []
        MapTileLayer {
            id: layer
            Component.onCompleted: traffic.setUpLayer(layer)
        }
    }
}
