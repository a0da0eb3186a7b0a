import QtQuick
import QtQuick.Controls
import Corvane

// A pushed page that is not built yet: a bar with the way back and its title over a placeholder.
Page {
    id: page
    property string icon
    property string heading
    property string line

    header: ToolBar {
        Row {
            anchors.fill: parent
            ToolButton {
                objectName: "back"
                text: Theme.icon("arrow_back")
                font.family: Theme.iconFontFamily
                font.pixelSize: 24
                onClicked: Navigator.pop()
            }
            Label {
                anchors.verticalCenter: parent.verticalCenter
                text: page.heading
                font.pixelSize: Theme.titleLarge
                textFormat: Text.PlainText
            }
        }
    }
    PlaceholderPage {
        anchors.fill: parent
        icon: page.icon
        line: page.line
    }
}
