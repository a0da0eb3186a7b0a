import QtQuick
import QtQuick.Controls
import Corvane

// The sign-in page shown while the session wants a login.
Item {
    id: page

    LoginViewModel {
        id: vm
        session: Session
    }

    SegmentedButton {
        objectName: "langSwitch"
        anchors.top: parent.top
        anchors.right: parent.right
        anchors.margins: 16
        z: 1
        height: 36
        width: 112
        showCheck: false
        options: [{ value: "bg", label: "BG" }, { value: "en", label: "EN" }]
        value: Lang.locale
        onActivated: (code) => Lang.set(code)
    }

    FormColumn {
        anchors.fill: parent
        centreVertically: true

        ResourceImage {
            objectName: "logo"
            anchors.horizontalCenter: parent.horizontalCenter
            source: "qrc:/corvane/brand/logo-dark.png"
            height: 52
            width: sourceSize.height > 0 ? height * sourceSize.width / sourceSize.height : 0
            MouseArea {
                anchors.fill: parent
                onClicked: vm.tapLogo()
            }
        }
        Text {
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            text: Lang.tr("Вход")
            color: Theme.onSurface
            font.pixelSize: Theme.headlineMedium
            textFormat: Text.PlainText
        }
        Rectangle {
            objectName: "reasonCard"
            visible: vm.reason !== ""
            width: parent.width
            height: reasonText.implicitHeight + 32
            radius: 12
            color: Qt.rgba(Theme.orange.r, Theme.orange.g, Theme.orange.b, 0.15)
            Text {
                id: reasonText
                anchors.fill: parent
                anchors.margins: 16
                text: vm.reason
                color: Theme.onSurface
                font.pixelSize: Theme.bodyMedium
                wrapMode: Text.Wrap
                textFormat: Text.PlainText
            }
        }
        FormField {
            objectName: "emailField"
            width: parent.width
            label: Lang.tr("Имейл")
            inputHints: Qt.ImhEmailCharactersOnly | Qt.ImhNoAutoUppercase
            text: vm.email
            onTextChanged: vm.email = text
        }
        FormField {
            objectName: "pinField"
            width: parent.width
            label: Lang.tr("PIN")
            hidden: true
            maximumLength: 6
            inputHints: Qt.ImhDigitsOnly
            text: vm.pin
            onTextChanged: vm.pin = text
            onSubmitted: vm.submit()
        }
        FormField {
            objectName: "serverField"
            visible: vm.serverShown
            width: parent.width
            label: Lang.tr("Сървър")
            inputHints: Qt.ImhUrlCharactersOnly | Qt.ImhNoAutoUppercase
            text: vm.server
            onTextChanged: vm.server = text
        }
        Text {
            objectName: "loginError"
            visible: vm.error !== ""
            width: parent.width
            text: vm.error
            color: Theme.error
            font.pixelSize: Theme.bodyMedium
            wrapMode: Text.Wrap
            textFormat: Text.PlainText
        }
        BusyButton {
            objectName: "loginButton"
            width: parent.width
            height: 52
            text: Lang.tr("Вход")
            busy: vm.busy
            onClicked: vm.submit()
        }
        BusyButton {
            objectName: "registerButton"
            width: parent.width
            height: 48
            variant: "outlined"
            text: Lang.tr("Нямаш фирма? Регистрирай се")
            enabled: !vm.busy
            onClicked: Navigator.push(Qt.resolvedUrl("RegisterScreen.qml"), { server: vm.server })
        }
    }
}
