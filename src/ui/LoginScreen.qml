import QtQuick
import Corvane

// Stands in for the LoginScreen page until that page is built: its icon and title.
Item {
    Column {
        anchors.centerIn: parent
        spacing: 16
        Icon {
            anchors.horizontalCenter: parent.horizontalCenter
            name: "login"
            size: 48
            color: Theme.primary
        }
        Text {
            anchors.horizontalCenter: parent.horizontalCenter
            text: Lang.tr("Вход")
            color: Theme.onSurface
            font.pixelSize: Theme.headlineSmall
            textFormat: Text.PlainText
        }
    }
}
