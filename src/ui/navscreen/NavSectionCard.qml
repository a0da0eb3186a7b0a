import QtQuick
import QtQuick.Layouts
import Corvane

// The average-speed card under the sign board: the section ahead, the running average inside it,
// or the result after it. Layout only: `card` (SectionCardModel) decides; hidden without a card.
Rectangle {
    id: root
    required property var card
    // The widest the card may be; it is as wide as its content below that.
    property real maxWidth: 420

    visible: card.shown
    width: Math.min(maxWidth, content.implicitWidth + 28)
    height: visible ? content.implicitHeight + 20 : 0
    radius: 14
    color: card.color

    RowLayout {
        id: content
        anchors.fill: parent
        anchors.leftMargin: 14
        anchors.rightMargin: 14
        anchors.topMargin: 10
        anchors.bottomMargin: 10
        spacing: 10
        Icon {
            objectName: "sectionCardIcon"
            Layout.alignment: Qt.AlignVCenter
            name: root.card.icon
            size: 26
            color: "white"
        }
        ColumnLayout {
            Layout.fillWidth: true
            spacing: 1
            Text {
                objectName: "sectionCardTitle"
                Layout.fillWidth: true
                text: root.card.title
                color: "white"
                font.family: Theme.fontFamily
                font.pixelSize: 18
                font.weight: Font.ExtraBold
                elide: Text.ElideRight
                maximumLineCount: 1
                textFormat: Text.PlainText
            }
            Text {
                objectName: "sectionCardSubtitle"
                Layout.fillWidth: true
                visible: text !== ""
                text: root.card.subtitle
                color: "white"
                font.family: Theme.fontFamily
                font.pixelSize: 13
                wrapMode: Text.WordWrap
                maximumLineCount: 2
                elide: Text.ElideRight
                textFormat: Text.PlainText
            }
        }
    }
}
