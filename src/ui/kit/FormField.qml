import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Corvane

// An outlined text field of a form: its label above the box, optional unit suffix, a help line and
// an error line under it (the error wins), no character counter. `hidden` shows "•" for each character.
// `submitted()` on Enter.
Column {
    id: field
    property alias text: input.text
    property string label: ""
    property string suffix: ""
    property string help: ""
    property string error: ""
    property bool hidden: false
    property int maximumLength: 32767
    property int inputHints: Qt.ImhNone
    property alias input: input
    signal submitted()

    spacing: 4

    Text {
        objectName: "label"
        visible: field.label !== ""
        leftPadding: 4
        text: field.label
        color: field.error !== "" ? Theme.error : input.activeFocus ? Theme.primary : Theme.onSurfaceVariant
        font.pixelSize: Theme.bodySmall
        textFormat: Text.PlainText
    }
    TextField {
        id: input
        width: parent.width
        implicitHeight: 52
        leftPadding: 16
        topPadding: 0
        bottomPadding: 0
        verticalAlignment: TextInput.AlignVCenter
        color: Theme.onSurface
        echoMode: field.hidden ? TextInput.Password : TextInput.Normal
        passwordCharacter: "•"
        maximumLength: field.maximumLength
        inputMethodHints: field.inputHints
        rightPadding: suffixText.visible ? suffixText.width + 20 : 16
        background: Rectangle {
            radius: 4
            color: "transparent"
            border.width: input.activeFocus || field.error !== "" ? 2 : 1
            border.color: field.error !== "" ? Theme.error : input.activeFocus ? Theme.primary : Theme.outline
        }
        font.family: Theme.fontFamily
        onAccepted: field.submitted()
        Text {
            id: suffixText
            visible: field.suffix !== ""
            text: field.suffix
            anchors.right: parent.right
            anchors.rightMargin: 12
            anchors.verticalCenter: parent.verticalCenter
            color: Theme.onSurfaceVariant
            font.pixelSize: Theme.bodyLarge
            textFormat: Text.PlainText
        }
    }
    Text {
        width: parent.width
        leftPadding: 16
        visible: text !== ""
        text: field.error !== "" ? field.error : field.help
        color: field.error !== "" ? Theme.error : Theme.onSurfaceVariant
        font.pixelSize: Theme.bodySmall
        wrapMode: Text.Wrap
        textFormat: Text.PlainText
    }
}
