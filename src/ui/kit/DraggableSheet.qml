import QtQuick
import Corvane

// A sheet over the lower part of a page that stays open (not modal): the page above it still
// takes taps. Its height is `size` × the parent's height, between `minSize` and `maxSize`; a drag
// on its top bar moves it and, with `snap`, the release settles on the nearest of the ends and
// `snapSizes`. animateTo(size, ms) moves it with an ease-out.
Item {
    id: sheet
    property real size: 0.42
    property real minSize: 0.2
    property real maxSize: 0.92
    property var snapSizes: []
    property bool snap: true
    property color color: Theme.surface
    property real topRadius: 24
    readonly property real gripHeight: 20
    default property alias content: body.data

    function clampSize(s) { return Math.max(minSize, Math.min(maxSize, s)) }
    function animateTo(target, durationMs) {
        motion.stop()
        motion.to = clampSize(target)
        motion.duration = durationMs === undefined ? 250 : durationMs
        motion.start()
    }
    function settle() {
        if (!snap)
            return
        const points = [minSize, maxSize].concat(snapSizes)
        let best = points[0]
        for (const p of points)
            if (Math.abs(p - size) < Math.abs(best - size))
                best = p
        animateTo(best, 180)
    }

    anchors.left: parent ? parent.left : undefined
    anchors.right: parent ? parent.right : undefined
    anchors.bottom: parent ? parent.bottom : undefined
    height: parent ? parent.height * size : 0

    NumberAnimation { id: motion; target: sheet; property: "size"; easing.type: Easing.OutCubic }

    Rectangle { // shadow of elevation
        anchors.fill: background
        anchors.topMargin: -2
        radius: sheet.topRadius
        color: Qt.rgba(0, 0, 0, 0.25)
    }
    Rectangle {
        id: background
        anchors.fill: parent
        radius: sheet.topRadius
        color: sheet.color
        Rectangle { // square lower corners
            anchors.bottom: parent.bottom
            width: parent.width
            height: parent.radius
            color: parent.color
        }
    }
    // The sheet takes the pointer over its own area only.
    MouseArea { anchors.fill: parent; onWheel: (wheel) => wheel.accepted = true }

    Item {
        id: grip
        objectName: "sheetGrip"
        width: parent.width
        height: sheet.gripHeight
        Rectangle {
            x: (parent.width - width) / 2
            y: 10
            width: 40
            height: 4
            radius: 2
            color: Qt.rgba(Theme.onSurface.r, Theme.onSurface.g, Theme.onSurface.b, 0.25)
        }
        MouseArea {
            anchors.fill: parent
            anchors.topMargin: -8
            anchors.bottomMargin: -8
            preventStealing: true
            property real startY: 0
            property real startSize: 0
            onPressed: (mouse) => {
                motion.stop()
                startY = mapToItem(null, 0, mouse.y).y
                startSize = sheet.size
            }
            onPositionChanged: (mouse) => {
                const area = sheet.parent ? sheet.parent.height : 1
                sheet.size = sheet.clampSize(startSize - (mapToItem(null, 0, mouse.y).y - startY) / area)
            }
            onReleased: sheet.settle()
        }
    }
    Item {
        id: body
        anchors.top: grip.bottom
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        clip: true
    }
}
