import QtQuick
import Corvane
import Corvane.Navigation

// The road signs at the top right of the navigation map: the limit in force with the next one
// under it, the overtaking ban and the camera, one under the other; on a short screen the ban, the
// camera and the limits stand side by side. Layout only: `signs` (SignColumnModel) decides.
Item {
    id: root
    required property var signs
    // The screen is less than 500 high: smaller signs, and a row when there is a ban or a camera.
    property bool compact: false

    Binding {
        target: root.signs
        property: "compact"
        value: root.compact
    }

    implicitWidth: layout.item ? layout.item.implicitWidth : 0
    implicitHeight: layout.item ? layout.item.implicitHeight : 0
    width: implicitWidth
    height: implicitHeight

    // The white label under a sign: its distance, and perhaps a smaller second line.
    component SignLabel: Item {
        id: label
        property string text
        property string sub
        width: Math.min(96, Math.max(mainLine.implicitWidth, subLine.implicitWidth) + 12)
        height: lines.implicitHeight + 6
        Rectangle { // a light shadow
            x: 0
            y: 1.5
            width: parent.width
            height: parent.height
            radius: 6
            color: "#30000000"
        }
        Rectangle {
            anchors.fill: parent
            radius: 6
            color: "white"
        }
        Column {
            id: lines
            anchors.centerIn: parent
            width: parent.width - 12
            Text {
                id: mainLine
                width: parent.width
                horizontalAlignment: Text.AlignHCenter
                text: label.text
                color: "black"
                font.family: Theme.fontFamily
                font.pixelSize: 13
                font.bold: true
                elide: Text.ElideRight
                maximumLineCount: 1
                textFormat: Text.PlainText
            }
            Text {
                id: subLine
                visible: label.sub !== ""
                width: parent.width
                horizontalAlignment: Text.AlignHCenter
                text: label.sub
                color: "#37474F"
                font.family: Theme.fontFamily
                font.pixelSize: 10
                wrapMode: Text.WordWrap
                maximumLineCount: 2
                elide: Text.ElideRight
                textFormat: Text.PlainText
            }
        }
    }

    // The limit in force, and the next one with its distance under it.
    component Limits: Column {
        id: limits
        required property var signs
        spacing: 8
        Item {
            objectName: "limitSign"
            visible: limits.signs.currentLimit !== ""
            anchors.horizontalCenter: parent.horizontalCenter
            width: limits.signs.limitSize
            height: width
            LimitSign {
                anchors.centerIn: parent
                size: limits.signs.limitSize
                text: limits.signs.currentLimit
            }
        }
        Column {
            objectName: "nextLimitSign"
            visible: limits.signs.nextLimit !== ""
            anchors.horizontalCenter: parent.horizontalCenter
            spacing: 4
            Item {
                anchors.horizontalCenter: parent.horizontalCenter
                width: limits.signs.signSize
                height: width
                LimitSign {
                    anchors.centerIn: parent
                    size: limits.signs.signSize
                    text: limits.signs.nextLimit
                }
            }
            SignLabel {
                objectName: "nextLimitLabel"
                anchors.horizontalCenter: parent.horizontalCenter
                text: limits.signs.nextLimitLabel
            }
        }
    }

    component Overtaking: Column {
        id: overtaking
        required property var signs
        objectName: "overtakingSign"
        visible: signs.overtakingShown
        spacing: 4
        Item {
            anchors.horizontalCenter: parent.horizontalCenter
            width: overtaking.signs.signSize
            height: width
            NoOvertakingSign {
                anchors.centerIn: parent
                size: overtaking.signs.signSize
                hgv: overtaking.signs.overtakingHgv
                opacity: overtaking.signs.overtakingOpacity
            }
        }
        SignLabel {
            objectName: "overtakingLabel"
            anchors.horizontalCenter: parent.horizontalCenter
            text: overtaking.signs.overtakingLabel
            sub: overtaking.signs.overtakingSub
        }
    }

    component Camera: Column {
        id: camera
        required property var signs
        objectName: "cameraSign"
        visible: signs.cameraShown
        spacing: 4
        Item {
            anchors.horizontalCenter: parent.horizontalCenter
            width: camera.signs.signSize
            height: width
            CameraSign {
                anchors.centerIn: parent
                size: camera.signs.signSize
                redLight: camera.signs.cameraRedLight
                limit: camera.signs.cameraLimit
            }
        }
        SignLabel {
            objectName: "cameraLabel"
            anchors.horizontalCenter: parent.horizontalCenter
            text: camera.signs.cameraLabel
        }
    }

    Loader {
        id: layout
        sourceComponent: root.signs.row ? inRow : inColumn
    }

    Component {
        id: inColumn
        Column {
            objectName: "signColumn"
            spacing: 8
            Limits { anchors.horizontalCenter: parent.horizontalCenter; signs: root.signs }
            Overtaking { anchors.horizontalCenter: parent.horizontalCenter; signs: root.signs }
            Camera { anchors.horizontalCenter: parent.horizontalCenter; signs: root.signs }
        }
    }

    Component {
        id: inRow
        Row {
            objectName: "signRow"
            spacing: 8
            Overtaking { signs: root.signs }
            Camera { signs: root.signs }
            Limits { signs: root.signs }
        }
    }
}
