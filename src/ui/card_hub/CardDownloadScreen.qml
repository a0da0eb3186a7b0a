import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Corvane
import Corvane.CardHub

// The driver card page on its own, with a way back: opened from the daily-distance list.
Page {
    id: page
    objectName: "cardDownloadScreen"
    property var service: null

    title: Lang.tr("Карта на водача")
    background: Rectangle { color: Theme.surface }

    header: ToolBar {
        background: Rectangle { color: Theme.surface }
        RowLayout {
            anchors.fill: parent
            ToolButton {
                objectName: "back"
                contentItem: Icon { name: "arrow_back" }
                onClicked: Navigator.pop()
            }
            Label {
                Layout.fillWidth: true
                text: page.title
                elide: Text.ElideRight
                font.pixelSize: Theme.titleLarge
                color: Theme.onSurface
                textFormat: Text.PlainText
            }
        }
    }

    CardHub {
        anchors.fill: parent
        service: page.service
    }
}
