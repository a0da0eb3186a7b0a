import QtQuick
import Corvane

// The guide's page indicator: the current bar wide, bars up to it in the primary colour.
Row {
    id: dots
    property int count: 1
    property int current: 0

    Repeater {
        model: dots.count
        delegate: Item {
            required property int index
            width: bar.width + 6
            height: 8
            Rectangle {
                id: bar
                objectName: "dot" + index
                x: 3
                height: 8
                radius: 4
                width: index === dots.current ? 22 : 8
                color: index <= dots.current ? Theme.primary : Theme.outlineVariant
                Behavior on width { NumberAnimation { duration: 200 } }
                Behavior on color { ColorAnimation { duration: 200 } }
            }
        }
    }
}
