import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Corvane

// The bar of a vehicle page: back (when `back`) and the title.
ToolBar {
    id: bar
    property string title: ""
    property bool back: true

    implicitHeight: 56
    background: Rectangle { color: Theme.surface }
    RowLayout {
        anchors.fill: parent
        anchors.leftMargin: bar.back ? 0 : 16
        ToolButton {
            objectName: "back"
            visible: bar.back
            contentItem: Icon { name: "arrow_back" }
            onClicked: Navigator.pop()
        }
        Label {
            Layout.fillWidth: true
            text: bar.title
            textFormat: Text.PlainText
            elide: Text.ElideRight
            font.pixelSize: Theme.titleLarge
            color: Theme.onSurface
        }
    }
}
