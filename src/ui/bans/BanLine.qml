import QtQuick
import QtQuick.Layouts
import Corvane
import Corvane.Bans

// The ban warning while driving: the sign, the headline and a short detail, wrapped to the lines
// they need in a narrow panel.
Rectangle {
    id: line
    property string headline
    property string detail
    signal tapped()

    implicitHeight: row.implicitHeight + 12
    color: Qt.rgba(0xF4 / 255, 0x43 / 255, 0x36 / 255, 0.15)

    RowLayout {
        id: row
        x: 7
        y: 6
        width: parent.width - 14
        spacing: 7
        BanSign { size: 24; Layout.alignment: Qt.AlignTop }
        Text {
            objectName: "banLineText"
            Layout.fillWidth: true
            textFormat: Text.StyledText
            text: "<b>" + plainHtml(line.headline) + "</b><font color=\"" + (Theme.dark ? "#FF8A80" : "#B71C1C") + "\"> · "
                  + plainHtml(line.detail) + "</font>"
            function plainHtml(s) { return s.replace(/&/g, "&amp;").replace(/</g, "&lt;").replace(/>/g, "&gt;") }
            wrapMode: Text.Wrap
            maximumLineCount: 5
            elide: Text.ElideRight
            color: Theme.onSurface
            font.family: Theme.fontFamily
            font.pixelSize: 13
            font.weight: Font.DemiBold
            lineHeight: 1.25
        }
    }
    MouseArea { anchors.fill: parent; onClicked: line.tapped() }
}
