import QtQuick
import Corvane

// A list whose rows the driver puts in order by dragging their handles, or the whole row after a
// long press (`longPressDrag`). `rows` is a model with the roles "title" and "subtitle" and a
// move(from, to, count) method (a ListModel, or a C++ list model that has one); rows move in it
// while dragged, and reordered(from, to) tells where the dragged row went when it is let go.
// `leading` and `trailing` are components shown before the texts and before the handle; they see
// the row's model as `row` and its index as `rowIndex` of their parent. `dragging` holds while a
// row is dragged.
ListView {
    id: list
    property var rows
    property bool handles: true
    property bool longPressDrag: false
    property Component leading: null
    property Component trailing: null
    property int rowHeight: 56
    property int titleLines: 1
    property bool dragging: false
    property bool holding: false
    signal reordered(int from, int to)

    model: rows
    interactive: !holding
    clip: true
    implicitHeight: contentHeight
    moveDisplaced: Transition { NumberAnimation { properties: "y"; duration: 120 } }

    delegate: DropArea {
        id: slot
        required property int index
        required property var model
        required property string title
        required property string subtitle
        width: list.width
        height: list.rowHeight

        onEntered: (drag) => {
            const from = drag.source.rowIndex
            if (from !== slot.index)
                list.rows.move(from, slot.index, 1)
        }

        Rectangle {
            id: box
            property int rowIndex: slot.index
            property int startIndex: -1
            readonly property bool dragged: handle.drag.active || held.drag.active
            width: slot.width
            height: slot.height
            anchors.verticalCenter: box.dragged ? undefined : slot.verticalCenter
            color: box.dragged ? Theme.surfaceContainerHighest : Theme.surfaceContainerLow
            radius: box.dragged ? 8 : 0
            z: box.dragged ? 10 : 0
            Drag.active: box.dragged
            Drag.source: box
            Drag.hotSpot.x: width / 2
            Drag.hotSpot.y: height / 2
            onDraggedChanged: if (dragged) list.dragging = true

            states: State {
                when: box.dragged
                ParentChange { target: box; parent: list.contentItem }
            }

            function begin() { box.startIndex = slot.index }
            function end() {
                const from = box.startIndex
                const to = box.rowIndex
                box.startIndex = -1
                if (from >= 0 && from !== to)
                    list.reordered(from, to)
                list.dragging = false
            }

            // The whole row, after a long press.
            MouseArea {
                id: held
                objectName: "rowDrag-" + slot.title
                property bool holding: false
                anchors.fill: parent
                enabled: list.longPressDrag
                drag.target: holding ? box : null
                drag.axis: Drag.YAxis
                onPressed: holding = false
                onPressAndHold: {
                    // The list stops scrolling, so that the move drags the row.
                    holding = true
                    list.holding = true
                    box.begin()
                }
                onReleased: let_go()
                onCanceled: let_go()
                function let_go() {
                    if (holding)
                        box.end()
                    holding = false
                    list.holding = false
                }
            }

            Loader {
                id: leadingItem
                property var row: slot.model
                property int rowIndex: slot.index
                anchors.left: parent.left
                anchors.leftMargin: 16
                anchors.verticalCenter: parent.verticalCenter
                active: list.leading !== null
                sourceComponent: list.leading
            }
            Column {
                anchors.left: leadingItem.active ? leadingItem.right : parent.left
                anchors.leftMargin: leadingItem.active ? 12 : 16
                anchors.right: trailingItem.left
                anchors.rightMargin: 8
                anchors.verticalCenter: parent.verticalCenter
                Text {
                    width: parent.width
                    text: slot.title
                    color: Theme.onSurface
                    font.family: Theme.fontFamily
                    font.pixelSize: 16
                    wrapMode: list.titleLines > 1 ? Text.Wrap : Text.NoWrap
                    maximumLineCount: list.titleLines
                    elide: Text.ElideRight
                    textFormat: Text.PlainText
                }
                Text {
                    width: parent.width
                    visible: slot.subtitle !== ""
                    text: slot.subtitle
                    color: Theme.onSurfaceVariant
                    font.family: Theme.fontFamily
                    font.pixelSize: 13
                    elide: Text.ElideRight
                    textFormat: Text.PlainText
                }
            }
            Loader {
                id: trailingItem
                property var row: slot.model
                property int rowIndex: slot.index
                anchors.right: list.handles ? handleIcon.left : parent.right
                anchors.rightMargin: list.handles ? 4 : 8
                anchors.verticalCenter: parent.verticalCenter
                active: list.trailing !== null
                sourceComponent: list.trailing
            }
            Icon {
                id: handleIcon
                visible: list.handles
                name: "drag_handle"
                color: Theme.onSurfaceVariant
                anchors.right: parent.right
                anchors.rightMargin: 16
                anchors.verticalCenter: parent.verticalCenter
            }
            MouseArea {
                id: handle
                objectName: "dragHandle-" + slot.title
                visible: list.handles
                anchors.fill: handleIcon
                anchors.margins: -12
                drag.target: box
                drag.axis: Drag.YAxis
                preventStealing: true
                onPressed: box.begin()
                onReleased: box.end()
                onCanceled: box.end()
            }
        }
    }
}
