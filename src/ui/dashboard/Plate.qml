import QtQuick

// A drawn EU registration plate: the blue band with "EU" at the left, the registration in black.
Rectangle {
    id: plate
    property string text

    height: 34
    implicitHeight: 34
    implicitWidth: band.width + label.implicitWidth + 20
    radius: 5
    color: "#FFFFFF"
    border.width: 1.5
    border.color: Qt.rgba(0, 0, 0, 0.87)

    Item {
        id: band
        x: plate.border.width
        y: plate.border.width
        width: 16
        height: parent.height - 2 * plate.border.width
        clip: true
        // Only the left corners are rounded.
        Rectangle { width: parent.width + 4; height: parent.height; radius: 3; color: "#003399" }
        Text {
            anchors { horizontalCenter: parent.horizontalCenter; bottom: parent.bottom; bottomMargin: 2 }
            text: "EU"
            textFormat: Text.PlainText
            font.pixelSize: 7
            font.bold: true
            color: "#FFFFFF"
        }
    }
    Text {
        id: label
        objectName: "plateText"
        anchors { left: band.right; leftMargin: 8; verticalCenter: parent.verticalCenter }
        text: plate.text
        textFormat: Text.PlainText
        font.pixelSize: 17
        font.weight: Font.ExtraBold
        font.letterSpacing: 1.0
        color: "#000000"
    }
}
