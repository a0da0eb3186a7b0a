import QtQuick
import Corvane

// One row of the travel report: an optional icon, a title, a subtitle of one or more lines and an
// optional trailing text; shown as selected, and tappable when asked.
Rectangle {
    id: row
    property string title
    property string subtitle
    property string trailing
    property string icon
    property color iconColor: Theme.onSurfaceVariant
    property bool selected: false
    property bool dense: false
    property bool tappable: false
    signal tapped()

    width: parent ? parent.width : implicitWidth
    height: Math.max(dense ? 48 : 56, texts.implicitHeight + (dense ? 12 : 16))
    color: area.pressed ? Qt.rgba(Theme.onSurface.r, Theme.onSurface.g, Theme.onSurface.b, 0.1)
         : selected ? Qt.rgba(Theme.primary.r, Theme.primary.g, Theme.primary.b, 0.14) : "transparent"

    Icon {
        id: leading
        visible: row.icon !== ""
        name: row.icon
        color: row.iconColor
        anchors.left: parent.left
        anchors.leftMargin: 16
        anchors.verticalCenter: parent.verticalCenter
    }
    Column {
        id: texts
        anchors.left: row.icon !== "" ? leading.right : parent.left
        anchors.leftMargin: 16
        anchors.right: end.left
        anchors.rightMargin: 8
        anchors.verticalCenter: parent.verticalCenter
        Text {
            width: parent.width
            text: row.title
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            color: Theme.onSurface
            font.family: Theme.fontFamily
            font.pixelSize: row.dense ? 15 : 16
        }
        Text {
            width: parent.width
            visible: row.subtitle !== ""
            text: row.subtitle
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            color: Theme.onSurfaceVariant
            font.family: Theme.fontFamily
            font.pixelSize: row.dense ? 13 : 14
        }
    }
    Text {
        id: end
        anchors.right: parent.right
        anchors.rightMargin: row.trailing !== "" ? 16 : 0
        anchors.verticalCenter: parent.verticalCenter
        text: row.trailing
        textFormat: Text.PlainText
        color: Theme.onSurface
        font.family: Theme.fontFamily
        font.pixelSize: 14
        font.weight: Font.DemiBold
    }
    MouseArea {
        id: area
        anchors.fill: parent
        enabled: row.tappable
        onClicked: row.tapped()
    }
}
