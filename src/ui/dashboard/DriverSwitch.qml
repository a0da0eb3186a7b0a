import QtQuick
import QtQuick.Controls
import Corvane

// The switch between the crew's drivers: a capsule with one segment per name; the chosen one is
// filled. A tap on any segment, the chosen one too, reports its index.
Rectangle {
    id: driverSwitch
    property int selected: 0
    property var names: []
    signal select(int index)

    radius: 24
    color: Theme.surfaceContainerHighest
    implicitWidth: segments.implicitWidth + 8
    implicitHeight: segments.implicitHeight + 8
    width: implicitWidth
    height: implicitHeight

    Row {
        id: segments
        anchors.centerIn: parent
        Repeater {
            model: driverSwitch.names
            AbstractButton {
                id: segment
                required property var modelData
                required property int index
                readonly property bool chosen: index === driverSwitch.selected
                readonly property color ink: chosen ? Theme.onPrimary : Theme.onSurfaceVariant
                objectName: "driverSegment" + index
                implicitWidth: content.implicitWidth + 28
                implicitHeight: 40
                onClicked: driverSwitch.select(index)
                background: Rectangle {
                    radius: 20
                    color: segment.chosen ? Theme.primary : "transparent"
                    Behavior on color { ColorAnimation { duration: 180 } }
                }
                contentItem: Item {
                    Row {
                        id: content
                        anchors.centerIn: parent
                        spacing: 6
                        Icon {
                            name: "badge"
                            size: 16
                            color: segment.ink
                            anchors.verticalCenter: parent.verticalCenter
                            Behavior on color { ColorAnimation { duration: 180 } }
                        }
                        Text {
                            objectName: "driverName"
                            width: Math.min(implicitWidth, 120)
                            text: segment.modelData
                            textFormat: Text.PlainText
                            font.pixelSize: 13
                            font.bold: true
                            elide: Text.ElideRight
                            maximumLineCount: 1
                            color: segment.ink
                            anchors.verticalCenter: parent.verticalCenter
                            Behavior on color { ColorAnimation { duration: 180 } }
                        }
                    }
                }
            }
        }
    }
}
