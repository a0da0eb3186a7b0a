import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Corvane

// The registration of a personal account, pushed by the login page.
Page {
    id: page
    property string server: ""

    RegisterViewModel {
        id: vm
        session: Session
        server: page.server
        onDone: Navigator.pop()
    }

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
                text: Lang.tr("Регистрация")
                textFormat: Text.PlainText
                font.pixelSize: Theme.titleLarge
            }
        }
    }

    FormColumn {
        anchors.fill: parent

        Text {
            width: parent.width
            text: Lang.tr("Личен акаунт за навигация – с кола, бус или камион – и за тахографа, без фирма и диспечер. Ако работиш във фирма, тя ще ти създаде акаунт – не се регистрирай тук.")
            color: Theme.onSurfaceVariant
            font.pixelSize: Theme.bodyMedium
            wrapMode: Text.Wrap
            textFormat: Text.PlainText
        }
        FormField {
            objectName: "nameField"
            width: parent.width
            label: Lang.tr("Име и фамилия")
            error: vm.fieldErrors.name || ""
            text: vm.name
            onTextChanged: vm.name = text
        }
        FormField {
            objectName: "emailField"
            width: parent.width
            label: Lang.tr("Имейл")
            inputHints: Qt.ImhEmailCharactersOnly | Qt.ImhNoAutoUppercase
            error: vm.fieldErrors.email || ""
            text: vm.email
            onTextChanged: vm.email = text
        }
        FormField {
            objectName: "pinField"
            width: parent.width
            label: Lang.tr("PIN (6 цифри)")
            help: Lang.tr("С него ще отключваш приложението")
            hidden: true
            maximumLength: 6
            inputHints: Qt.ImhDigitsOnly
            error: vm.fieldErrors.pin || ""
            text: vm.pin
            onTextChanged: vm.pin = text
        }
        FormField {
            objectName: "pin2Field"
            width: parent.width
            label: Lang.tr("Повтори PIN")
            hidden: true
            maximumLength: 6
            inputHints: Qt.ImhDigitsOnly
            error: vm.fieldErrors.pin2 || ""
            text: vm.pin2
            onTextChanged: vm.pin2 = text
            onSubmitted: vm.submit()
        }
        Text {
            objectName: "registerError"
            visible: vm.error !== ""
            width: parent.width
            text: vm.error
            color: Theme.error
            font.pixelSize: Theme.bodyMedium
            wrapMode: Text.Wrap
            textFormat: Text.PlainText
        }
        BusyButton {
            objectName: "createButton"
            width: parent.width
            height: 52
            text: Lang.tr("Създай акаунт")
            busy: vm.busy
            onClicked: vm.submit()
        }
    }
}
