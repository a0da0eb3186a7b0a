import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Corvane
import Corvane.Navigation

// The detour card: a faster way found ahead, to take or to leave.
Item {
    id: root
    property var card // DetourCardModel

    visible: card && card.shown
    implicitHeight: visible ? box.height : 0
    height: implicitHeight

    component CardButton: AbstractButton {
        id: button
        property bool filled: false
        property string iconName: ""
        implicitHeight: 44
        hoverEnabled: true
        background: Rectangle {
            radius: 22
            color: button.filled ? (button.down ? "#1B5E20" : "#2E7D32") : (button.down ? "#EEEEEE" : "white")
            border.width: button.filled ? 0 : 1
            border.color: "#9E9E9E"
        }
        contentItem: Item {
            Row {
                anchors.centerIn: parent
                spacing: 6
                Icon {
                    visible: button.iconName !== ""
                    anchors.verticalCenter: parent.verticalCenter
                    name: button.iconName
                    size: 20
                    color: "white"
                }
                Text {
                    anchors.verticalCenter: parent.verticalCenter
                    text: button.text
                    color: button.filled ? "white" : "#212121"
                    font.family: Theme.fontFamily
                    font.pixelSize: 14
                    font.bold: true
                    textFormat: Text.PlainText
                }
            }
        }
    }

    Rectangle { // shadow of elevation 6
        x: box.x
        y: box.y + 4
        width: box.width
        height: box.height
        radius: box.radius
        color: Qt.rgba(0, 0, 0, 0.28)
    }
    Rectangle {
        id: box
        width: root.width
        height: column.implicitHeight + 24
        radius: 16
        color: "white"
        ColumnLayout {
            id: column
            x: 14
            y: 12
            width: box.width - 28
            spacing: 10
            RowLayout {
                Layout.fillWidth: true
                spacing: 10
                Icon {
                    Layout.alignment: Qt.AlignTop
                    name: "alt_route"
                    size: 26
                    color: "#2E7D32"
                }
                ColumnLayout {
                    Layout.fillWidth: true
                    spacing: 2
                    Text {
                        objectName: "detourTitle"
                        Layout.fillWidth: true
                        text: root.card ? root.card.title : ""
                        color: "black"
                        font.family: Theme.fontFamily
                        font.pixelSize: 15
                        font.weight: Font.ExtraBold
                        wrapMode: Text.WordWrap
                        textFormat: Text.PlainText
                    }
                    Text {
                        objectName: "detourDetail"
                        Layout.fillWidth: true
                        text: root.card ? root.card.detail : ""
                        color: "#424242"
                        font.family: Theme.fontFamily
                        font.pixelSize: 13
                        textFormat: Text.PlainText
                    }
                }
                AbstractButton {
                    id: close
                    objectName: "detourClose"
                    Layout.alignment: Qt.AlignTop
                    implicitWidth: 36
                    implicitHeight: 36
                    hoverEnabled: true
                    ToolTip.visible: hovered
                    ToolTip.text: Lang.tr("Остани")
                    contentItem: Icon { name: "close"; size: 22; color: "#616161" }
                    background: Rectangle { radius: 18; color: close.down ? "#EEEEEE" : "transparent" }
                    onClicked: root.card.skip()
                }
            }
            RowLayout {
                Layout.fillWidth: true
                spacing: 10
                CardButton {
                    objectName: "detourStay"
                    Layout.preferredWidth: (column.width - 10) / 3
                    text: Lang.tr("ОСТАНИ")
                    onClicked: root.card.skip()
                }
                CardButton {
                    objectName: "detourTake"
                    Layout.preferredWidth: (column.width - 10) * 2 / 3
                    filled: true
                    iconName: "alt_route"
                    text: Lang.tr("МИНИ ОТТАМ")
                    onClicked: root.card.take()
                }
            }
        }
    }
}
