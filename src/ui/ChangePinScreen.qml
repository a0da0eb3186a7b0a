import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Corvane

// Changes the driver's PIN on the server; opened from the settings and from the notice.
Page {
    id: page

    ChangePinViewModel {
        id: vm
        session: Session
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
                text: Lang.tr("Смени PIN")
                textFormat: Text.PlainText
                font.pixelSize: Theme.titleLarge
            }
        }
    }

    FormColumn {
        anchors.fill: parent

        Text {
            visible: vm.required
            width: parent.width
            text: Lang.tr("PIN-ът вече трябва да е 6 цифри. Смени го сега – новият PIN важи и в уеб панела.")
            color: Theme.onSurfaceVariant
            font.pixelSize: Theme.bodyMedium
            wrapMode: Text.Wrap
            textFormat: Text.PlainText
        }
        FormField {
            id: current
            objectName: "currentField"
            width: parent.width
            label: Lang.tr("Сегашен PIN")
            hidden: true
            maximumLength: 6
            inputHints: Qt.ImhDigitsOnly
            error: vm.fieldErrors.current || ""
            text: vm.current
            onTextChanged: vm.current = text
        }
        FormField {
            objectName: "newPinField"
            width: parent.width
            label: Lang.tr("Нов PIN (6 цифри)")
            help: Lang.tr("Не избирай лесен PIN като 123456 или 111111.")
            hidden: true
            maximumLength: 6
            inputHints: Qt.ImhDigitsOnly
            error: vm.fieldErrors.pin || ""
            text: vm.newPin
            onTextChanged: vm.newPin = text
        }
        FormField {
            objectName: "repeatField"
            width: parent.width
            label: Lang.tr("Повтори PIN")
            hidden: true
            maximumLength: 6
            inputHints: Qt.ImhDigitsOnly
            error: vm.fieldErrors.pin2 || ""
            text: vm.repeat
            onTextChanged: vm.repeat = text
            onSubmitted: vm.submit()
        }
        Text {
            objectName: "changeError"
            visible: vm.error !== ""
            width: parent.width
            text: vm.error
            color: Theme.error
            font.pixelSize: Theme.bodyMedium
            wrapMode: Text.Wrap
            textFormat: Text.PlainText
        }
        BusyButton {
            objectName: "changeButton"
            width: parent.width
            height: 52
            text: Lang.tr("Смени PIN")
            busy: vm.busy
            onClicked: vm.submit()
        }
    }

    Component.onCompleted: current.input.forceActiveFocus()
}
