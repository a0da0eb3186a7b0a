import QtQuick
import QtQuick.Controls
import Corvane

// A modal sheet from the bottom. Its height follows its content up to `maxHeightRatio` of the
// window; with `snapRatios` (say [0.5, 0.9]) the grip drags it between those heights, and a drag
// far down closes it. finish(result) closes it and hands `result` to finished(); closing any
// other way gives undefined. It closes when the navigator pops back to the first page.
Popup {
    id: sheet
    property real maxHeightRatio: 0.9
    property var snapRatios: []
    property var result: undefined
    default property alias content: body.data
    signal finished(var result)

    function finish(value) {
        result = value
        close()
    }

    parent: Overlay.overlay
    modal: true
    // Keys belong to the sheet while it is open; the focus goes back to the page when it closes.
    focus: true
    readonly property PopupFocus focusReturn: PopupFocus { popup: sheet }
    dim: true
    Overlay.modal: Rectangle { color: Qt.rgba(0, 0, 0, 0.5) }
    padding: 0
    closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside

    readonly property real areaHeight: parent ? parent.height : 0
    readonly property real maxHeight: areaHeight * maxHeightRatio
    readonly property real fitHeight: Math.min(maxHeight, grip.height + body.childrenRect.height + 16)
    property real snapHeight: -1 // chosen by a drag; -1 follows the content
    property real dragOffset: 0

    readonly property real shownHeight: Math.max(48, Math.min(maxHeight,
                                       (snapHeight > 0 ? snapHeight : fitHeight) - dragOffset))

    width: parent ? Math.min(parent.width, 720) : 0
    x: parent ? (parent.width - width) / 2 : 0
    height: shownHeight
    y: areaHeight - height

    function snapPoints() {
        const points = [fitHeight]
        for (let i = 0; i < snapRatios.length; ++i)
            points.push(Math.min(maxHeight, areaHeight * snapRatios[i]))
        return points.sort((a, b) => a - b)
    }
    function settle() {
        const h = shownHeight
        const points = snapPoints()
        if (h < points[0] * 0.5) {
            dragOffset = 0
            close()
            return
        }
        let best = points[0]
        for (const p of points)
            if (Math.abs(p - h) < Math.abs(best - h))
                best = p
        snapHeight = best
        dragOffset = 0
    }

    // Counted once as an overlay while open, also when the sheet goes away open with its page.
    property bool counted: false
    onAboutToShow: {
        result = undefined
        snapHeight = -1
        dragOffset = 0
        counted = true
        Navigator.overlayOpened()
    }
    onClosed: {
        if (counted) {
            counted = false
            Navigator.overlayClosed()
        }
        finished(result)
    }
    Component.onDestruction: {
        if (counted) {
            counted = false
            Navigator.overlayClosed()
        }
    }

    Connections {
        target: Navigator
        function onCloseOverlaysRequested() { sheet.close() }
    }

    background: Rectangle {
        color: Theme.surfaceContainerLow
        radius: 28
        Rectangle { // square lower corners
            anchors.bottom: parent.bottom
            width: parent.width
            height: parent.radius
            color: parent.color
        }
    }

    contentItem: Item {
        clip: true
        Item {
            id: grip
            width: parent.width
            height: 28
            Rectangle {
                anchors.centerIn: parent
                width: 32
                height: 4
                radius: 2
                color: Theme.onSurfaceVariant
                opacity: 0.4
            }
            MouseArea {
                anchors.fill: parent
                property real startY: 0
                property real startHeight: 0
                preventStealing: true
                onPressed: (mouse) => {
                    startY = mapToItem(null, 0, mouse.y).y
                    startHeight = sheet.shownHeight
                    sheet.snapHeight = startHeight
                    sheet.dragOffset = 0
                }
                onPositionChanged: (mouse) => {
                    sheet.dragOffset = mapToItem(null, 0, mouse.y).y - startY
                }
                onReleased: sheet.settle()
            }
        }
        Item {
            id: body
            anchors.top: grip.bottom
            width: parent.width
            height: parent.height - grip.height
        }
    }
}
