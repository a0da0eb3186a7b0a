import QtQuick
import QtQuick.Layouts
import Corvane
import Corvane.Bans

// The route chooser's warning of the first ban on the route, with the count of further ones.
Rectangle {
    id: warning
    property string headline
    property string detail
    property int more: 0
    signal tapped()

    implicitWidth: 460
    implicitHeight: row.implicitHeight + 14
    radius: 12
    color: "#FFEBEE"
    border.width: 1.5
    border.color: "#D32F2F"

    RowLayout {
        id: row
        x: 8
        y: 7
        width: parent.width - 18
        spacing: 8
        BanSign { size: 34; Layout.alignment: Qt.AlignTop }
        ColumnLayout {
            Layout.fillWidth: true
            spacing: 2
            Text {
                objectName: "warningHeadline"
                Layout.fillWidth: true
                text: warning.headline
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                maximumLineCount: 4
                elide: Text.ElideRight
                color: "black"
                font.family: Theme.fontFamily
                font.pixelSize: 14
                font.weight: Font.ExtraBold
                lineHeight: 1.2
            }
            Text {
                objectName: "warningDetail"
                Layout.fillWidth: true
                text: warning.detail
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                maximumLineCount: 4
                elide: Text.ElideRight
                color: "#B71C1C"
                font.family: Theme.fontFamily
                font.pixelSize: 13
                font.weight: Font.DemiBold
                lineHeight: 1.25
            }
        }
        Rectangle {
            objectName: "warningMore"
            visible: warning.more > 0
            Layout.leftMargin: 6 - 8
            implicitWidth: moreText.implicitWidth + 14
            implicitHeight: moreText.implicitHeight + 6
            radius: 10
            color: "#D32F2F"
            Text {
                id: moreText
                anchors.centerIn: parent
                text: "+" + warning.more
                textFormat: Text.PlainText
                color: "white"
                font.family: Theme.fontFamily
                font.pixelSize: 12
                font.weight: Font.ExtraBold
            }
        }
    }
    MouseArea { anchors.fill: parent; onClicked: warning.tapped() }
}
