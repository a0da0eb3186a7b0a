import QtQuick
import Corvane

// A short message at the bottom of its parent with an optional action; it hides itself after
// `timeoutMs`. A new show() replaces the message on screen.
Item {
    id: bar
    property int timeoutMs: 4000
    property string text: ""
    property string actionLabel: ""
    property var action: null
    property bool shown: false

    function show(message, label, callback) {
        text = message
        actionLabel = label || ""
        action = callback || null
        shown = true
        hideTimer.restart()
    }
    function hide() {
        shown = false
    }

    anchors.left: parent ? parent.left : undefined
    anchors.right: parent ? parent.right : undefined
    anchors.bottom: parent ? parent.bottom : undefined
    anchors.margins: 16
    height: box.height
    z: 1000
    visible: opacity > 0
    opacity: shown ? 1 : 0
    Behavior on opacity { NumberAnimation { duration: 150 } }

    Timer {
        id: hideTimer
        interval: bar.timeoutMs
        onTriggered: bar.hide()
    }

    Rectangle {
        id: box
        anchors.horizontalCenter: parent.horizontalCenter
        width: Math.min(parent.width, 600)
        height: Math.max(48, message.implicitHeight + 24)
        radius: 4
        color: Theme.inverseSurface

        Text {
            id: message
            anchors.left: parent.left
            anchors.right: actionText.visible ? actionText.left : parent.right
            anchors.verticalCenter: parent.verticalCenter
            anchors.leftMargin: 16
            anchors.rightMargin: 8
            text: bar.text
            wrapMode: Text.Wrap
            maximumLineCount: 2
            elide: Text.ElideRight
            color: Theme.onInverseSurface
            font.family: Theme.fontFamily
            font.pixelSize: 14
            textFormat: Text.PlainText
        }
        Text {
            id: actionText
            anchors.right: parent.right
            anchors.verticalCenter: parent.verticalCenter
            anchors.rightMargin: bar.actionLabel !== "" ? 16 : 0
            visible: bar.actionLabel !== ""
            text: bar.actionLabel
            color: Theme.inversePrimary
            font.family: Theme.fontFamily
            font.pixelSize: 14
            font.weight: Font.Medium
            textFormat: Text.PlainText
            MouseArea {
                anchors.fill: parent
                anchors.margins: -12
                enabled: bar.actionLabel !== ""
                onClicked: {
                    const callback = bar.action
                    bar.hide()
                    if (callback)
                        callback()
                }
            }
        }
    }
}
