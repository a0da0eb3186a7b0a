import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Corvane
import Corvane.Tacho

// The page that changes the tachograph: forgets the current one once it is drawn, closes itself
// when a new one is linking, and takes the old one back when left without a choice.
Page {
    id: page
    required property var service

    ChangePageModel { id: changeModel; service: page.service }

    Component.onCompleted: {
        changeModel.pageId = Navigator.topPageId
        // After the first frame has been drawn.
        Qt.callLater(() => changeModel.firstFrame())
    }
    Component.onDestruction: changeModel.end()

    header: ToolBar {
        Material.foreground: Theme.onPrimary // the bar is the primary colour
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
                text: Lang.tr("Избери твоя тахограф")
                textFormat: Text.PlainText
                font.pixelSize: Theme.titleLarge
            }
        }
    }

    TachoChooser {
        objectName: "changeChooser"
        anchors.fill: parent
        service: page.service
        embedded: false
    }
}
