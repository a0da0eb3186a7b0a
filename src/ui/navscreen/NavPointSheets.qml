import QtQuick
import Corvane

// The sheets of the route's points on the navigation screen: the points list, the search of a
// point to add and the choice of its role. `model` is the screen's NavigationScreenModel.
Item {
    id: root
    property var model: null
    readonly property var points: model ? model.points : null
    property bool choicePending: false

    function addPoint() {
        root.points.openSearch()
        searchSheet.open()
    }

    Connections {
        target: root.model
        function onPointsRequested() { pointsSheet.open() }
        function onAddPointRequested() { root.addPoint() }
    }
    Connections {
        target: root.points
        function onCloseRequested() { pointsSheet.close() }
        function onChoiceRequested() {
            // The choice follows once the search has gone.
            root.choicePending = true
            searchSheet.close()
        }
    }

    NavPointsSheet {
        id: pointsSheet
        points: root.points
        onFinished: (result) => { if (result === "add") root.addPoint() }
    }
    NavPointSearch {
        id: searchSheet
        search: root.points ? root.points.search : null
        onClosed: {
            root.points.closeSearch()
            if (root.choicePending) {
                root.choicePending = false
                choiceSheet.open()
            }
        }
    }
    NavPointChoice {
        id: choiceSheet
        points: root.points
        onFinished: (result) => root.points.choose(result === undefined ? "" : result)
    }
}
