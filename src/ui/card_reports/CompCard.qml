import QtQuick
import QtQuick.Layouts
import Corvane
import Corvane.CardReports

// One compensation: the rest, what it owes and by when, what paid it and what is left. Every text
// and tone comes from the view-model's card map.
Rectangle {
    id: card
    property var card: ({})
    implicitHeight: column.implicitHeight + 24
    radius: 12
    color: Theme.surfaceContainer

    component Note: Text {
        Layout.fillWidth: true
        visible: text !== ""
        textFormat: Text.PlainText
        wrapMode: Text.Wrap
        color: Theme.onSurfaceVariant
        font.family: Theme.fontFamily
        font.pixelSize: 13
    }
    component Figure: RowLayout {
        id: figure
        property string label
        property string value
        property string tone
        Layout.fillWidth: true
        spacing: 0
        Text {
            Layout.preferredWidth: 92
            text: figure.label
            textFormat: Text.PlainText
            color: Theme.onSurfaceVariant
            font.family: Theme.fontFamily
            font.pixelSize: 14
        }
        Text {
            Layout.fillWidth: true
            text: figure.value
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            color: Tones.color(figure.tone)
            font.family: Theme.fontFamily
            font.pixelSize: 14
            font.weight: Font.DemiBold
        }
    }

    ColumnLayout {
        id: column
        x: 12
        y: 12
        width: card.width - 24
        spacing: 4
        RowLayout {
            Layout.fillWidth: true
            spacing: 8
            MarkIcon { kind: "reduced"; size: 16 }
            Text {
                Layout.fillWidth: true
                text: Lang.tr("Намалена седмична почивка")
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                color: Theme.onSurface
                font.family: Theme.fontFamily
                font.pixelSize: 14
                font.weight: Font.DemiBold
            }
            Rectangle {
                readonly property color tint: Tones.color(card.card.statusTone || "")
                implicitWidth: status.implicitWidth + 16
                implicitHeight: status.implicitHeight + 6
                radius: 10
                color: Qt.rgba(tint.r, tint.g, tint.b, 0.14)
                Text {
                    id: status
                    objectName: "compStatus"
                    anchors.centerIn: parent
                    text: card.card.status || ""
                    textFormat: Text.PlainText
                    color: parent.tint
                    font.family: Theme.fontFamily
                    font.pixelSize: 12
                    font.weight: Font.DemiBold
                }
            }
        }
        Text {
            Layout.fillWidth: true
            text: card.card.period || ""
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            color: Theme.onSurface
            font.family: Theme.fontFamily
            font.pixelSize: 14
        }
        Note { text: card.card.fromMonth || "" }
        Note { text: card.card.carried || "" }
        Figure { label: Lang.tr("Дължи"); value: card.card.owed || "" }
        Figure { label: Lang.tr("Срок"); value: card.card.due || ""; tone: card.card.dueTone || "" }
        Note { text: card.card.pair || "" }
        Figure {
            visible: (card.card.paidWith || "") !== ""
            label: Lang.tr("Платена")
            value: card.card.paidAt || ""
            tone: card.card.statusTone || ""
        }
        Note { text: card.card.paidWith || "" }
        Text {
            Layout.fillWidth: true
            visible: text !== ""
            text: card.card.paidNow || ""
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            color: Tones.color("green")
            font.family: Theme.fontFamily
            font.pixelSize: 14
        }
        Rectangle {
            Layout.fillWidth: true
            Layout.topMargin: 10
            implicitHeight: 8
            radius: 4
            color: Theme.surfaceContainerHighest
            Rectangle {
                width: parent.width * (card.card.progress || 0)
                height: parent.height
                radius: 4
                color: Tones.color(card.card.barTone || "")
            }
        }
        Figure { label: Lang.tr("Платено"); value: card.card.paid || "" }
        Figure { label: Lang.tr("Остава"); value: card.card.left || ""; tone: card.card.leftTone || "" }
        Note { text: card.card.closest || "" }
        Note { text: card.card.late || "" }
    }
}
