import QtQuick
import QtQuick.Controls
import Corvane

// A row of mutually exclusive choices. `options` is a list of {value, label, icon}; `value` is the
// chosen one; `activated(value)` when the driver picks another. `showCheck: false` leaves the
// tick off the chosen segment (compact selectors).
//
// The segments share the width equally and are placed by hand. The natural width is the sum of the
// segments' own natural widths and never reads the width given, so a layout that sizes the row
// from its natural width settles in one pass.
Item {
    id: root
    property var options: []
    property var value
    property bool showCheck: true
    signal activated(var value)

    implicitHeight: 40
    implicitWidth: {
        segments.made; // read again as segments come and go
        let sum = 0;
        for (let i = 0; i < segments.count; ++i) {
            const segment = segments.itemAt(i);
            if (segment)
                sum += segment.implicitWidth;
        }
        return sum;
    }

    Rectangle {
        anchors.fill: parent
        radius: height / 2
        color: "transparent"
        border.color: Theme.outline
        border.width: 1
        z: 1
    }

    Repeater {
        id: segments
        property int made: 0
        onItemAdded: ++made
        onItemRemoved: ++made
        model: root.options
        delegate: AbstractButton {
            id: segment
            required property var modelData
            required property int index
            readonly property bool chosen: root.value === modelData.value
            // Named "<row name>_<value>" when the row has a name (click tests find them).
            objectName: root.objectName !== "" ? root.objectName + "_" + modelData.value : ""
            x: index * width
            height: root.height
            width: root.width / Math.max(1, segments.count)
            implicitWidth: content.implicitWidth + 32
            onClicked: if (!chosen) root.activated(modelData.value)

            background: Item {
                clip: true
                Rectangle {
                    // Only the outer ends are rounded.
                    x: segment.index === 0 ? 0 : -root.height
                    width: parent.width + (segment.index === 0 || segment.index === segments.count - 1
                                           ? root.height : 2 * root.height)
                    height: parent.height
                    radius: root.height / 2
                    color: segment.chosen ? Theme.secondaryContainer : "transparent"
                }
                Rectangle {
                    visible: segment.index > 0
                    width: 1
                    height: parent.height
                    color: Theme.outline
                }
            }
            contentItem: Item {
                Row {
                    id: content
                    anchors.centerIn: parent
                    spacing: 8
                    Icon {
                        readonly property bool tick: segment.chosen && root.showCheck
                        visible: tick || (segment.modelData.icon || "") !== ""
                        name: tick ? "check" : (segment.modelData.icon || "")
                        size: 18
                        color: segment.chosen ? Theme.onSecondaryContainer : Theme.onSurface
                        anchors.verticalCenter: parent.verticalCenter
                    }
                    Text {
                        text: segment.modelData.label
                        color: segment.chosen ? Theme.onSecondaryContainer : Theme.onSurface
                        font.family: Theme.fontFamily
                        font.pixelSize: 14
                        font.weight: Font.Medium
                        textFormat: Text.PlainText
                        anchors.verticalCenter: parent.verticalCenter
                    }
                }
            }
        }
    }
}
