import QtQuick
import QtQuick.Layouts
import Corvane
import Corvane.Vehicles

// The vehicle data form in one of its three layouts (car, trailer, motor vehicle). The owner's
// view-model configures the form and takes its reports: `owner.attach(model)`. The first report
// comes after the form's first frame.
ColumnLayout {
    id: root
    property QtObject owner
    readonly property alias model: form

    spacing: 16

    VehicleSpecsFormModel { id: form }
    Component.onCompleted: {
        if (owner)
            owner.attach(form)
        Qt.callLater(form.start)
    }

    SegmentedButton {
        objectName: "modeSwitch"
        visible: form.form === "motor"
        Layout.fillWidth: true
        showCheck: false
        options: form.modes
        value: form.combined
        onActivated: (value) => form.setCombined(value)
    }
    Text {
        objectName: "modeNote"
        visible: form.form === "motor"
        Layout.fillWidth: true
        text: form.modeNote
        textFormat: Text.PlainText
        wrapMode: Text.Wrap
        color: Theme.onSurfaceVariant
        font.pixelSize: Theme.bodySmall
    }
    Repeater {
        model: form.rows
        delegate: RowLayout {
            required property var modelData
            Layout.fillWidth: true
            spacing: 12
            Repeater {
                model: parent.modelData
                delegate: FormField {
                    required property var modelData
                    objectName: modelData.key + "Field"
                    Layout.fillWidth: true
                    Layout.preferredWidth: 1
                    Layout.alignment: Qt.AlignTop
                    label: modelData.label
                    suffix: modelData.unit
                    help: modelData.help
                    inputHints: Qt.ImhFormattedNumbersOnly
                    text: form.texts[modelData.key]
                    onTextChanged: form.setText(modelData.key, text)
                }
            }
        }
    }
    Text {
        visible: form.form !== "towed"
        Layout.fillWidth: true
        text: form.euroHeading
        textFormat: Text.PlainText
        wrapMode: Text.Wrap
        color: Theme.onSurface
        font.pixelSize: Theme.bodyMedium
        font.bold: true
    }
    Flow {
        visible: form.form !== "towed"
        Layout.fillWidth: true
        spacing: 8
        Repeater {
            model: form.euroChips
            delegate: Chip {
                required property var modelData
                objectName: "euro_" + modelData.value
                text: modelData.label
                checkable: true
                checked: modelData.chosen
                onClicked: {
                    form.chooseEuro(modelData.value)
                    checked = Qt.binding(() => modelData.chosen)
                }
            }
        }
    }
}
