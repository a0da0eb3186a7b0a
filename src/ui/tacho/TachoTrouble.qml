import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Corvane

// The link's last trouble text with a retry button.
Rectangle {
    id: trouble
    required property string message
    property var onRetry: null
    property string label: Lang.tr("Опитай пак")

    radius: 16
    color: Theme.surfaceContainerHighest
    implicitHeight: row.implicitHeight + 20
    implicitWidth: 320

    RowLayout {
        id: row
        anchors { left: parent.left; right: parent.right; verticalCenter: parent.verticalCenter; margins: 12 }
        spacing: 10
        Icon { name: "info_outline"; size: 22; color: Theme.onSurfaceVariant }
        Text {
            objectName: "troubleText"
            Layout.fillWidth: true
            text: trouble.message
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            font.pixelSize: 14
            color: Theme.onSurface
        }
        BusyButton {
            objectName: "troubleRetry"
            variant: "text"
            iconName: "refresh"
            text: trouble.label
            onClicked: if (typeof trouble.onRetry === "function") trouble.onRetry()
        }
    }
}
