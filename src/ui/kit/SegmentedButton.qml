import QtQuick
import QtQuick.Controls
import Corvane

// A row of mutually exclusive choices. `options` is a list of {value, label, icon}; `value` is the
// chosen one; `activated(value)` when the driver picks another. `showCheck: false` leaves the
// tick off the chosen segment (compact selectors).
Item {
    id: root
    property var options: []
    property var value
    property bool showCheck: true
    signal activated(var value)

    implicitHeight: 40
    implicitWidth: row.implicitWidth

    Rectangle {
        anchors.fill: parent
        radius: height / 2
        color: "transparent"
        border.color: Theme.outline
        border.width: 1
        z: 1
    }

    Row {
        id: row
        anchors.fill: parent
        Repeater {
            model: root.options
            delegate: AbstractButton {
                id: segment
                required property var modelData
                required property int index
                readonly property bool chosen: root.value === modelData.value
                // Named "<row name>_<value>" when the row has a name (click tests find them).
                objectName: root.objectName !== "" ? root.objectName + "_" + modelData.value : ""
                height: root.height
                width: root.width > 0 && root.options.length > 0 ? root.width / root.options.length
                                                                  : implicitWidth
                implicitWidth: content.implicitWidth + 32
                onClicked: if (!chosen) root.activated(modelData.value)

                background: Item {
                    clip: true
                    Rectangle {
                        // Only the outer ends are rounded.
                        x: segment.index === 0 ? 0 : -root.height
                        width: parent.width + (segment.index === 0 || segment.index === root.options.length - 1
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
}
