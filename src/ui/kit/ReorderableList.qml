import QtQuick
import Corvane

// A list whose rows the driver puts in order by dragging their handles. `rows` is a ListModel
// with the roles "title" and "subtitle" (and "icon"); rows move in the model while dragged, and
// reordered(from, to) tells where the dragged row went when it is let go.
ListView {
    id: list
    property ListModel rows
    signal reordered(int from, int to)

    model: rows
    interactive: true
    clip: true
    implicitHeight: contentHeight
    moveDisplaced: Transition { NumberAnimation { properties: "y"; duration: 120 } }

    delegate: DropArea {
        id: slot
        required property int index
        required property string title
        required property string subtitle
        width: list.width
        height: 56

        onEntered: (drag) => {
            const from = drag.source.rowIndex
            if (from !== slot.index)
                list.rows.move(from, slot.index, 1)
        }

        Rectangle {
            id: row
            property int rowIndex: slot.index
            property int startIndex: -1
            width: slot.width
            height: slot.height
            anchors.verticalCenter: handle.drag.active ? undefined : slot.verticalCenter
            color: handle.drag.active ? Theme.surfaceContainerHighest : Theme.surfaceContainerLow
            radius: handle.drag.active ? 8 : 0
            z: handle.drag.active ? 10 : 0
            Drag.active: handle.drag.active
            Drag.source: row
            Drag.hotSpot.x: width / 2
            Drag.hotSpot.y: height / 2

            states: State {
                when: handle.drag.active
                ParentChange { target: row; parent: list.contentItem }
            }

            Column {
                anchors.left: parent.left
                anchors.leftMargin: 16
                anchors.right: handleIcon.left
                anchors.verticalCenter: parent.verticalCenter
                Text {
                    width: parent.width
                    text: slot.title
                    color: Theme.onSurface
                    font.family: Theme.fontFamily
                    font.pixelSize: 16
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
            Icon {
                id: handleIcon
                name: "drag_handle"
                color: Theme.onSurfaceVariant
                anchors.right: parent.right
                anchors.rightMargin: 16
                anchors.verticalCenter: parent.verticalCenter
            }
            MouseArea {
                id: handle
                objectName: "dragHandle-" + slot.title
                anchors.fill: handleIcon
                anchors.margins: -12
                drag.target: row
                drag.axis: Drag.YAxis
                preventStealing: true
                onPressed: row.startIndex = slot.index
                onReleased: {
                    const from = row.startIndex
                    const to = row.rowIndex
                    row.startIndex = -1
                    if (from >= 0 && from !== to)
                        list.reordered(from, to)
                }
            }
        }
    }
}
