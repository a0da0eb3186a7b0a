import QtQuick
import Corvane

// Stands in for the HomeShell page until that page is built: its icon and title. After its first
// frame it asks a driver with a short PIN, once per run, to change it.
Item {
    id: shell
    Column {
        anchors.centerIn: parent
        spacing: 16
        Icon {
            anchors.horizontalCenter: parent.horizontalCenter
            name: "home"
            size: 48
            color: Theme.primary
        }
        Text {
            anchors.horizontalCenter: parent.horizontalCenter
            text: Lang.tr("Corvane")
            color: Theme.onSurface
            font.pixelSize: Theme.headlineSmall
            textFormat: Text.PlainText
        }
    }

    ChangePinViewModel {
        id: pinNotice
        session: Session
    }
    ConfirmDialog {
        id: pinDialog
        objectName: "pinNotice"
        title: Lang.tr("Смени PIN-а")
        text: Lang.tr("PIN-ът вече трябва да е 6 цифри. Смени го сега – новият PIN важи и в уеб панела.")
        noText: Lang.tr("По-късно")
        yesText: Lang.tr("Смени")
        onFinished: (yes) => { if (yes) Navigator.push(Qt.resolvedUrl("ChangePinScreen.qml")) }
    }
    Component.onCompleted: Qt.callLater(() => { if (pinNotice.takeNotice()) pinDialog.open() })
}
