import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Corvane

// Pull-to-refresh for a list: name the list as `flickable` and the indicator places itself on it. Pulling the
// list down past `threshold` at its top and letting go emits refresh(); the ring turns while
// `refreshing`.
Item {
    id: root
    property Flickable flickable
    property bool refreshing: false
    property real threshold: 80
    signal refresh()

    readonly property real pull: flickable ? Math.max(0, flickable.originY - flickable.contentY) : 0
    readonly property bool armed: pull >= threshold

    parent: flickable
    anchors.fill: parent
    z: 10

    Connections {
        target: root.flickable
        function onDraggingChanged() {
            if (!root.flickable.dragging && root.armed && !root.refreshing)
                root.refresh()
        }
    }

    Rectangle {
        id: knob
        width: 40
        height: 40
        radius: 20
        anchors.horizontalCenter: parent.horizontalCenter
        y: root.refreshing ? 16 : Math.min(root.pull, root.threshold) - height
        visible: root.refreshing || root.pull > 0
        color: Theme.surfaceContainerHigh
        Behavior on y { enabled: !root.flickable || !root.flickable.dragging; NumberAnimation { duration: 120 } }

        BusyIndicator {
            anchors.centerIn: parent
            width: 28
            height: 28
            padding: 0
            running: root.refreshing
            visible: root.refreshing
            Material.accent: Theme.primary
        }
        Icon {
            anchors.centerIn: parent
            visible: !root.refreshing
            name: "refresh"
            size: 22
            color: Theme.primary
            rotation: Math.min(1, root.pull / root.threshold) * 270
            opacity: root.armed ? 1 : 0.6
        }
    }
}
