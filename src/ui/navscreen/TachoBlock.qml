import QtQuick
import QtQuick.Layouts
import Corvane

// The tachograph block of the guidance panel: the main figure in its colour, a bar and the small
// figures; `wide` is the panel's side-column arrangement. Takes no space while not shown.
Item {
    id: root
    property var model // TachoBlockModel
    property bool wide: true
    readonly property color tint: model && model.shown ? model.color : "transparent"
    // The tint as ink for the main figure and its icon: on the tinted box over the panel's surface
    // (the narrow row stands on the surface itself, which reads as well).
    readonly property color ink: Theme.ink(tint, Qt.tint(Theme.surface, Qt.rgba(tint.r, tint.g, tint.b, 0.12)))

    visible: model ? model.shown : false
    implicitWidth: wide ? wideBox.implicitWidth : narrowRow.implicitWidth
    implicitHeight: !visible ? 0 : wide ? wideBox.implicitHeight : narrowRow.implicitHeight

    component Bar: Rectangle {
        property real value: 0
        radius: height / 2
        color: Qt.rgba(Theme.onSurface.r, Theme.onSurface.g, Theme.onSurface.b, 0.12)
        Rectangle {
            objectName: "tachoBarFill"
            width: parent.width * Math.max(0, Math.min(1, parent.value))
            height: parent.height
            radius: parent.radius
            color: root.tint
        }
    }
    component Figure: RowLayout {
        property string icon
        property string text
        property int textSize: 14
        spacing: 3
        Icon { name: parent.icon; size: parent.textSize + 3; color: Theme.onSurfaceVariant }
        Text {
            text: parent.text
            color: Theme.onSurface
            font.family: Theme.fontFamily
            font.pixelSize: parent.textSize
            font.bold: true
            textFormat: Text.PlainText
        }
    }

    Rectangle {
        id: wideBox
        objectName: "tachoWide"
        visible: root.wide
        width: root.width
        implicitHeight: wideColumn.implicitHeight + 20
        radius: 12
        color: Qt.rgba(root.tint.r, root.tint.g, root.tint.b, 0.12)
        border.width: 1
        border.color: Qt.rgba(root.tint.r, root.tint.g, root.tint.b, 0.6)
        ColumnLayout {
            id: wideColumn
            x: 10
            y: 10
            width: parent.width - 20
            spacing: 6
            RowLayout {
                Layout.fillWidth: true
                spacing: 6
                Icon { name: root.model ? root.model.icon : ""; size: 26; color: root.ink }
                Text {
                    objectName: "tachoMain"
                    text: root.model ? root.model.main : ""
                    color: root.ink
                    font.family: Theme.fontFamily
                    font.pixelSize: 28
                    font.weight: Font.ExtraBold
                    textFormat: Text.PlainText
                }
                Item { Layout.fillWidth: true }
                Text {
                    objectName: "tachoCaption"
                    text: root.model ? root.model.caption : ""
                    color: Theme.onSurfaceVariant
                    font.family: Theme.fontFamily
                    font.pixelSize: 12
                    textFormat: Text.PlainText
                }
            }
            Bar { Layout.fillWidth: true; implicitHeight: 8; value: root.model ? root.model.bar : 0 }
            RowLayout {
                Layout.fillWidth: true
                spacing: 4
                Repeater {
                    model: root.model ? root.model.figures : []
                    Figure {
                        objectName: "tachoFigure"
                        Layout.fillWidth: true
                        icon: modelData.icon
                        text: modelData.text
                    }
                }
            }
        }
    }

    RowLayout {
        id: narrowRow
        objectName: "tachoNarrow"
        visible: !root.wide
        width: root.width
        spacing: 10
        RowLayout {
            spacing: 4
            Icon { name: root.model ? root.model.icon : ""; size: 20; color: root.ink }
            Text {
                objectName: "tachoMainNarrow"
                text: root.model ? root.model.main : ""
                color: root.ink
                font.family: Theme.fontFamily
                font.pixelSize: 18
                font.weight: Font.ExtraBold
                textFormat: Text.PlainText
            }
        }
        Bar { Layout.fillWidth: true; implicitHeight: 7; value: root.model ? root.model.bar : 0 }
        Repeater {
            model: root.model ? root.model.figures.slice(0, 2) : []
            Figure { icon: modelData.icon; text: modelData.text; textSize: 13 }
        }
    }
}
