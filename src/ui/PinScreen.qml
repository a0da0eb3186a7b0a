import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Corvane

// The PIN pad shown while the session is locked.
Item {
    id: page

    PinPadModel {
        id: vm
        session: Session
    }

    FormColumn {
        anchors.fill: parent
        maxWidth: 360
        centreVertically: true
        spacing: 12

        ResourceImage {
            anchors.horizontalCenter: parent.horizontalCenter
            source: "qrc:/corvane/brand/logo-dark.png"
            height: 40
            width: sourceSize.height > 0 ? height * sourceSize.width / sourceSize.height : 0
        }
        Text {
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            text: Lang.tr("Въведи PIN")
            color: Theme.onSurface
            font.pixelSize: Theme.headlineSmall
            textFormat: Text.PlainText
        }
        Row {
            anchors.horizontalCenter: parent.horizontalCenter
            spacing: 12
            Repeater {
                model: 6
                delegate: Rectangle {
                    required property int index
                    objectName: "dot" + index
                    readonly property bool filled: index < vm.digits.length
                    width: 16
                    height: 16
                    radius: 8
                    color: filled ? Theme.primary : "transparent"
                    border.width: 1
                    border.color: !filled && index >= 4 ? Theme.outlineVariant : Theme.outline
                }
            }
        }
        Text {
            objectName: "pinError"
            width: parent.width
            height: 40
            horizontalAlignment: Text.AlignHCenter
            verticalAlignment: Text.AlignVCenter
            text: vm.error
            color: Theme.error
            font.pixelSize: Theme.bodyMedium
            wrapMode: Text.Wrap
            textFormat: Text.PlainText
        }
        Grid {
            id: pad
            anchors.horizontalCenter: parent.horizontalCenter
            columns: 3
            spacing: 12
            readonly property real keyWidth: Math.min(96, (parent.width - 2 * spacing) / 3)
            Repeater {
                model: vm.keys
                delegate: AbstractButton {
                    id: key
                    required property string modelData
                    readonly property bool ok: modelData === "OK"
                    objectName: "key_" + modelData
                    width: pad.keyWidth
                    height: pad.keyWidth / 1.4
                    onClicked: vm.tap(modelData)
                    background: Rectangle {
                        radius: 16
                        color: key.ok ? Theme.primary : Theme.secondaryContainer
                        Rectangle {
                            anchors.fill: parent
                            radius: parent.radius
                            color: key.ok ? Theme.onPrimary : Theme.onSecondaryContainer
                            opacity: key.pressed ? 0.12 : 0
                        }
                    }
                    contentItem: Item {
                        Text {
                            anchors.centerIn: parent
                            visible: !(key.ok && vm.busy)
                            text: key.modelData
                            color: key.ok ? Theme.onPrimary : Theme.onSecondaryContainer
                            font.pixelSize: 26
                            textFormat: Text.PlainText
                        }
                        BusyIndicator {
                            anchors.centerIn: parent
                            visible: key.ok && vm.busy
                            running: visible
                            Material.accent: Theme.onPrimary
                            width: 22
                            height: 22
                            padding: 0
                        }
                    }
                }
            }
        }
        BusyButton {
            objectName: "otherAccount"
            anchors.horizontalCenter: parent.horizontalCenter
            variant: "text"
            text: Lang.tr("Вход с друг профил")
            onClicked: vm.signOut()
        }
    }
}
