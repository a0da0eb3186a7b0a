import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Corvane

// The navigation page until the full screen exists: destination, status, the route chooser,
// recalculate, end and arrival. Pushed with `stop` when no home shell shows the navigation.
Item {
    id: page
    property var stop
    objectName: "navigationHost"

    NavigationHostModel {
        id: model
        stop: page.stop
        pageId: page.parent && page.parent.pageId !== undefined ? page.parent.pageId : 0
        onSnack: (text, ms, closable) => Navigator.showMessage(text)
    }

    Rectangle {
        anchors.fill: parent
        color: Theme.surface
    }

    ColumnLayout {
        anchors.fill: parent
        anchors.margins: 16
        spacing: 12

        Text {
            Layout.fillWidth: true
            text: model.destination
            color: Theme.onSurface
            font.pixelSize: Theme.titleLarge
            font.bold: true
            elide: Text.ElideRight
            textFormat: Text.PlainText
        }
        Text {
            objectName: "status"
            Layout.fillWidth: true
            text: model.status
            color: Theme.onSurfaceVariant
            wrapMode: Text.WordWrap
            textFormat: Text.PlainText
        }

        ColumnLayout {
            objectName: "chooser"
            visible: model.chooser.shown
            Layout.fillWidth: true
            spacing: 6
            Repeater {
                model: page.visible ? model.chooser : null
                delegate: Rectangle {
                    required property int index
                    required property bool highlighted
                    required property color dot
                    required property string duration
                    required property string detail
                    required property string trailing
                    required property bool fastest
                    Layout.fillWidth: true
                    implicitHeight: row.implicitHeight + 16
                    radius: 8
                    color: highlighted ? "#E3F2FD" : "white"
                    border.width: highlighted ? 2 : 0
                    border.color: "#1E88E5"
                    RowLayout {
                        id: row
                        anchors.fill: parent
                        anchors.margins: 8
                        spacing: 10
                        Rectangle { width: 12; height: 12; radius: 6; color: dot }
                        Text { text: duration; font.bold: true; color: "black"; textFormat: Text.PlainText }
                        Text {
                            Layout.fillWidth: true
                            text: detail
                            maximumLineCount: 2
                            wrapMode: Text.WordWrap
                            elide: Text.ElideRight
                            color: "#455A64"
                            textFormat: Text.PlainText
                        }
                        Text { text: trailing; color: fastest ? "#2E7D32" : "#455A64"; textFormat: Text.PlainText }
                    }
                    MouseArea {
                        anchors.fill: parent
                        onClicked: model.chooser.pick(index)
                    }
                }
            }
            Button {
                objectName: "go"
                Layout.fillWidth: true
                text: model.chooser.goText
                onClicked: model.chooser.start()
            }
        }

        Item { Layout.fillHeight: true }

        RowLayout {
            Layout.fillWidth: true
            spacing: 12
            Button {
                objectName: "recalculate"
                text: Lang.tr("Преизчисли")
                enabled: !model.busy
                onClicked: model.recalculate()
            }
            Item { Layout.fillWidth: true }
            Button {
                objectName: "arrive"
                text: Lang.tr("ПРИСТИГНАХ")
                onClicked: model.arrive()
            }
            Button {
                objectName: "end"
                text: Lang.tr("Край на навигацията")
                onClicked: model.end()
            }
        }
    }
}
